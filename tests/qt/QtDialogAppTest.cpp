/*
 * Runs the dialog's logic against the real Qt window, with recording fakes in place of the
 * outputs, wired as the program wires them. The fixture connects the window's command and timer
 * handlers to the dialog, runs OnInitDialog and shows the window. The tests then check what the
 * opened dialog shows, how its radio rows behave, and that only Quit closes it. A last test checks
 * that an eventfd signalled from another thread runs its callback on the GUI thread, and only once
 * the event loop runs.
 */
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

#include "platform/qt/DialogWidget.h"
#include "platform/qt/QtDialogWindow.h"
#include "platform/qt/QtPostToDialog.h"
#include "tests/fakes/RecordingOutputs.h"
#include "tests/fakes/RecordingQuenta.h"
#include "ui/CVolbrenDlg.h"
#include "ui/ControlIds.h"

namespace {

// The dialog's logic driving the Qt window, wired as the program does it.
struct QtOpenedDialog : ::testing::Test {
  QtDialogWindow win;
  RecordingQuenta ctl;
  ProgramState state;
  RecordingLongOut longOut;
  RecordingClicker clicker;
  // Declared last, so the window, fakes and state it refers to are built before it and destroyed
  // after it.
  CVolbrenDlg dlg{DialogContext{win, ctl, state, longOut, clicker}};

  void SetUp() override {
    // Wired before OnInitDialog runs, since the dialog's commands and timers reach it only through
    // these handlers.
    win.setCommandHandler([this](int id) { return dlg.OnCommand(id); });
    win.setTimerHandler([this](int id) { dlg.OnTimer(id); });
    dlg.OnInitDialog();
    win.widget().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win.widget()));
  }
  void click(int id) {
    QWidget* w = win.control(id);
    // Clicks 4 pixels in from the left edge at mid-height, not at the centre.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, w->height() / 2));
  }
};

TEST_F(QtOpenedDialog, TheWindowShowsTheOpenedDialog) {
  EXPECT_EQ(win.text(ids::kStatus), "By Orlune Tessaly");
  EXPECT_EQ(win.text(ids::kFx), "0");
  for (int id : {ids::kLoad, ids::kQuit, ids::kEvents, ids::kDevices})
    EXPECT_TRUE(win.isEnabled(id)) << id;
  for (int id : {ids::kQueue, ids::kStart, ids::kStop}) EXPECT_FALSE(win.isEnabled(id)) << id;
  for (int id : {ids::kEnding1, ids::kIntro1, ids::kIntroOn, ids::kKorg})
    EXPECT_TRUE(win.isChecked(id)) << id;
  for (int id : {ids::kEnding2, ids::kIntro2, ids::kRoland, ids::kYamaha, ids::kClick})
    EXPECT_FALSE(win.isChecked(id)) << id;
  EXPECT_EQ(win.listCount(ids::kEvents), 0);
  EXPECT_EQ(win.listCount(ids::kDevices), 0);
}

// Unlike the bare window, the dialog keeps one button of the row checked: Intro 3 unchecks Intro
// 1, sets IntroNo to 3, and stays checked when clicked again.
TEST_F(QtOpenedDialog, ClickedRowsKeepOneButtonChecked) {
  click(ids::kIntro3);
  EXPECT_TRUE(win.isChecked(ids::kIntro3));
  EXPECT_FALSE(win.isChecked(ids::kIntro1));
  EXPECT_EQ(state.settings.IntroNo, 3);
  click(ids::kIntro3);
  EXPECT_TRUE(win.isChecked(ids::kIntro3));
  click(ids::kIntroOn);
  EXPECT_EQ(state.settings.IntroOn, 0);
}

// Escape and close() leave the window up; only Quit hides it.
TEST_F(QtOpenedDialog, OnlyQuitEndsIt) {
  QTest::keyClick(&win.widget(), Qt::Key_Escape);
  win.widget().close();
  EXPECT_TRUE(win.widget().isVisible());
  QWidget* quit = win.control(ids::kQuit);
  QTest::mouseClick(quit, Qt::LeftButton, {}, quit->rect().center());
  EXPECT_FALSE(win.widget().isVisible());
}

TEST(QtPostToDialog, RunsTheControlsEventsOnTheGuiThreadWhenSignalled) {
  const std::unique_ptr<DialogWatch> watch = MakeQtPoster();
  const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  int runs = 0;
  std::atomic<bool> onGuiThread{true};
  // The callback reads the eventfd to drain its counter, and notes if it ever runs off the GUI
  // thread.
  watch->Watch(fd, [&] {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) onGuiThread = false;
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = read(fd, &count, sizeof count);
    ++runs;
  });
  std::thread producer([fd] {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
  });
  producer.join();
  // The producer has finished writing, yet runs stays 0 until qWaitFor turns the event loop.
  EXPECT_EQ(runs, 0);  // nothing runs before the event loop does
  ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 5000));
  EXPECT_TRUE(onGuiThread);
  close(fd);
}

}  // namespace
