#include <gtest/gtest.h>

#include <thread>

#include "quenta/QuentaControlImpl.h"
#include "quenta/devices/FailureLatch.h"
#include "tests/quenta/DialogThread.h"
#include "tests/quenta/ManualClock.h"

namespace {

// A device that fails on its own, from a thread of its own, as an unplugged
// keyboard does.
class UnpluggableOutput : public MidiOutput {
 public:
  bool Send(const uint8_t*, std::size_t, int64_t, Producer, std::atomic<uint32_t>*) override {
    ++sends;
    return !failed_.load();
  }
  void Close() override { SignalFailureTo(nullptr); }
  bool Failed() const override { return failed_.load(); }
  void SignalFailureTo(std::shared_ptr<FailureSignal> signal) override {
    std::lock_guard lock(mutex_);
    signal_ = std::move(signal);
  }
  std::string ErrorText() const override { return "the MIDI port is gone"; }

  void Unplug() {
    std::thread([this] {
      failed_ = true;
      std::lock_guard lock(mutex_);
      if (signal_) signal_->Raise();
    }).join();
  }
  int sends = 0;

 private:
  std::atomic<bool> failed_{false};
  std::mutex mutex_;
  std::shared_ptr<FailureSignal> signal_;
};

class OneDeviceBackend : public MidiBackend {
 public:
  std::vector<PortInfo> ListPorts() override { return {{"Keyboard", "1:0"}}; }
  std::unique_ptr<MidiOutput> Open(const PortInfo&, std::string&) override {
    auto output = std::make_unique<UnpluggableOutput>();
    opened = output.get();
    return output;
  }
  UnpluggableOutput* opened = nullptr;
};

}  // namespace

TEST(QuentaFailureSignal, AnIdleDeviceThatFailsIsReportedOnceWithoutAnyCall) {
  DialogQueue dialog;
  RecordingSink sink;
  auto backend = std::make_unique<OneDeviceBackend>();
  OneDeviceBackend* devices = backend.get();
  std::vector<std::unique_ptr<MidiBackend>> backends;
  backends.push_back(std::move(backend));
  QuentaControlImpl control(dialog.Poster(), std::move(backends), std::make_shared<ManualClock>());
  control.SetEventSink(&sink);
  ASSERT_EQ(FindDevice(control, "Keyboard"), 0);
  control.OpenDev();
  const int32_t handle = control.GetDevHandle();
  ASSERT_NE(handle, 0);

  devices->opened->Unplug();
  dialog.RunAll();
  EXPECT_EQ(sink.events, std::vector<std::string>{"error 2"});
  ASSERT_EQ(sink.errorTexts.size(), 1u);
  EXPECT_EQ(sink.errorTexts[0], "the MIDI port is gone");
  EXPECT_EQ(control.GetDevHandle(), 0);

  // What the dialog does next neither reaches the device nor reports again.
  control.SendMsg();
  const uint8_t sysex[] = {0xF0, 0x43, 0x7E, 0x00, 0x01, 0x7F, 0xF7};
  MidiHdr hdr;
  hdr.data = sysex;
  hdr.length = sizeof sysex;
  EXPECT_EQ(control.PrepareHeader(handle, &hdr), midiout::kInvalidHandle);
  EXPECT_EQ(control.LongMsg(handle, &hdr), midiout::kInvalidHandle);
  dialog.RunAll();
  EXPECT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(devices->opened->sends, 0);

  // A device opened again reports its own failure once more.
  control.CloseDev();
  control.OpenDev();
  devices->opened->Unplug();
  dialog.RunAll();
  EXPECT_EQ(sink.events, (std::vector<std::string>{"error 2", "error 2"}));
}

namespace {

struct CountingSignal : FailureSignal {
  void Raise() override { ++raised; }
  std::atomic<int> raised{0};
};

// The latch the devices share: whichever thread fails first names the
// failure, and the dialog hears of it once, also when it asks to be told
// only after the failure.
TEST(FailureLatch, TheFirstFailureWinsAndIsRaisedOnce) {
  struct Case {
    const char* what;
    bool signalFirst;  // the signal is set before the failures
    bool firstRaises;  // the first failure raises (the player's does not)
  };
  const Case cases[] = {
      {"signal set, then two failures", true, true},
      {"a silent failure, then a raising one", true, false},
      {"failures before the signal is set", false, true},
  };
  for (const Case& c : cases) {
    FailureLatch latch;
    auto signal = std::make_shared<CountingSignal>();
    EXPECT_FALSE(latch.Failed()) << c.what;
    EXPECT_EQ(latch.Text(), "") << c.what;
    if (c.signalFirst) latch.SignalTo(signal);
    std::thread([&] { latch.Fail("the JACK server has stopped", c.firstRaises); }).join();
    latch.Fail(std::string(300, 'x'));
    if (!c.signalFirst) latch.SignalTo(signal);
    EXPECT_TRUE(latch.Failed()) << c.what;
    EXPECT_EQ(latch.Text(), "the JACK server has stopped") << c.what;
    EXPECT_EQ(signal->raised.load(), 1) << c.what;
  }
}

// A long-lived device (one JACK client for the whole session) is told the
// same signal at every open and none at every close: it keeps one copy, not
// one more each time.
TEST(FailureLatch, KeepsEachSignalOnceHoweverOftenItIsSet) {
  FailureLatch latch;
  auto signal = std::make_shared<CountingSignal>();
  for (int open = 0; open < 1000; ++open) {
    latch.SignalTo(signal);
    latch.SignalTo(nullptr);
  }
  EXPECT_EQ(signal.use_count(), 2);  // this test's and the latch's
  latch.SignalTo(signal);
  latch.Fail("the JACK server has stopped");
  EXPECT_EQ(signal->raised.load(), 1);
}

}  // namespace
