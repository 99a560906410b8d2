// The control's events under a real Qt event loop: they arrive on the
// thread that runs the loop, in order, and PlayEnd last.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "platform/qt/QtPostToDialog.h"
#include "quenta/MonotonicClock.h"
#include "quenta/QuentaControlImpl.h"
#include "tests/quenta/DialogThread.h"
#include "tests/quenta/VirtualDevice.h"

namespace {
// RecordingSink that also quits the event loop on PlayEnd, so app.exec() returns as soon as the
// run ends instead of waiting for the guard timer.
class QuittingSink : public RecordingSink {
 public:
  void OnPlayEnd() override {
    RecordingSink::OnPlayEnd();
    QCoreApplication::quit();
  }
};
}  // namespace

TEST(QuentaQt, EventsArriveOnTheEventLoopsThread) {
  int argc = 1;
  char name[] = "test_quenta";
  char* argv[] = {name, nullptr};
  // Qt requires argc and argv to stay valid for the application's whole lifetime, so they are
  // locals of this test rather than temporaries.
  QCoreApplication app(argc, argv);
  auto clock = std::make_shared<MonotonicClock>();
  auto log = std::make_shared<VirtualLog>();
  std::vector<std::unique_ptr<MidiBackend>> backends;
  backends.push_back(std::make_unique<VirtualBackend>(log, *clock));
  QuentaControlImpl control(MakeQtPoster(), std::move(backends), clock);
  QuittingSink sink;
  control.SetEventSink(&sink);
  control.GetDevCount();
  control.SetDevIndex(0);
  control.OpenDev();
  std::vector<std::string> expected;
  for (int32_t i = 0; i < 20; ++i) {
    control.SetMsgStatus(0x90);
    control.SetMsgData1(static_cast<int16_t>(60 + i));
    control.SetMsgData2(100);
    control.SetMsgTimeMs(i * 5);
    // Every third message (i = 0, 3, …, 18) gets tag 0 and raises no event, so 13 tags are
    // expected while all 20 messages still reach the log.
    control.SetMsgTag(i % 3 == 0 ? 0 : i);
    control.QueueMsg();
    if (i % 3 != 0) expected.push_back("tag " + std::to_string(i));
  }
  expected.push_back("end");
  // The zero-delay timer starts Play only once app.exec() is running, so the player's posted
  // events have a loop to land on.
  QTimer::singleShot(0, [&] { control.Play(); });
  QTimer::singleShot(5000, [] { QCoreApplication::quit(); });  // guard only
  app.exec();
  EXPECT_EQ(sink.events, expected);
  // Every recorded thread id must match this thread, the one running app.exec().
  for (auto id : sink.threads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_EQ(log->Count(), 20u);
}
