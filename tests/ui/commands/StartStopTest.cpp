/*
 * Drives the transport dialog through Start, the count-in timer, Stop, the control's play-end and
 * error events and the exit-time stop. It checks the window's buttons, focus and text fields
 * against the calls and messages the recording control logs. Each test starts from MakeReady,
 * sometimes with a device row, then feeds commands and timer ticks. It compares the control's call
 * log with StopCalls and its sent messages with kStopMessages. Many tests clear ctl.calls or
 * ctl.sent first, so only the steps under test are compared.
 */
#include <string>
#include <vector>

#include "tests/transport/DialogFixture.h"
#include "transport/ExitStop.h"
#include "transport/StopAndSilence.h"
#include "ui/commands/StartStop.h"

namespace {

using Msg = RecordingQuenta::Msg;

// Status and data bytes of what SendMsg sent, without the staged time and tag.
std::vector<std::vector<int>> SentBytes(const RecordingQuenta& ctl) {
  std::vector<std::vector<int>> out;
  for (const Msg& m : ctl.sent) out.push_back({m.status, m.data1, m.data2});
  return out;
}

// MIDI stop, then All Notes Off on channel 1 first and on 2 to 16 after it.
const std::vector<std::vector<int>> kStopMessages = [] {
  std::vector<std::vector<int>> m{{0xFC, 0, 0}};
  // Status bytes 0xB0 to 0xBF give 16 control-change messages, one per channel; controller 123
  // with value 0 is All Notes Off, so the table holds 17 rows.
  for (int status = 0xB0; status <= 0xBF; ++status) m.push_back({status, 123, 0});
  return m;
}();

// The control calls Stop makes, with one send per Stop message.
std::vector<std::string> StopCalls(int devNo) {
  std::vector<std::string> calls{"DevIndex=" + std::to_string(devNo), "StopPlay"};
  // One SendMsg per row of kStopMessages, 17 in all, between StopPlay and CloseDev, after the
  // DevIndex selection is logged.
  calls.insert(calls.end(), kStopMessages.size(), "SendMsg");
  calls.push_back("CloseDev");
  return calls;
}

// Only gives the fixture's tests the Transport suite name; it adds nothing to TransportDialog.
struct Transport : TransportDialog {};

TEST_F(Transport, StartBeginsTheCountIn) {
  MakeReady();
  dlg.OnCommand(ids::kStart);
  EXPECT_EQ(ButtonsOf(win), kRunning);
  EXPECT_EQ(win.focus, ids::kStop);
  EXPECT_EQ(win.text(ids::kStatus), "...");
  // A CountIn of 5 matches the five counts .5. to .1. that the next test walks through.
  EXPECT_EQ(state.transport.CountIn, 5);
  EXPECT_TRUE(win.timerRunning);
  EXPECT_EQ(win.timerPeriodMs, 1000);
  EXPECT_TRUE(ctl.calls.empty()) << "Start does not touch the control";
}

TEST_F(Transport, CountsFiveToOneThenPlaysOnTheSixthTick) {
  MakeReady();
  dlg.OnCommand(ids::kStart);
  for (const char* shown : {".5.", ".4.", ".3.", ".2.", ".1."}) {
    dlg.OnTimer(ids::kTimerCountIn);
    EXPECT_EQ(win.text(ids::kCount), shown);
    EXPECT_TRUE(win.timerRunning);
    EXPECT_FALSE(ctl.playing) << shown;
  }
  // The sixth tick shows .0., stops the one-second timer and calls Play exactly once.
  dlg.OnTimer(ids::kTimerCountIn);
  EXPECT_EQ(win.text(ids::kCount), ".0.");
  EXPECT_FALSE(win.timerRunning);
  EXPECT_EQ(ctl.calls, std::vector<std::string>{"Play"});
  EXPECT_EQ(win.text(ids::kStatus), "...");
  EXPECT_EQ(ButtonsOf(win), kRunning);
}

TEST_F(Transport, EveryTickCountsWhateverItsTimerId) {
  MakeReady();
  dlg.OnCommand(ids::kStart);
  // Five ticks with unrelated ids count just as kTimerCountIn would, leaving .1.; the sixth, id
  // 1234, starts play.
  for (int id : {0, 2, 7, 99, -1}) dlg.OnTimer(id);
  EXPECT_EQ(win.text(ids::kCount), ".1.");
  EXPECT_FALSE(ctl.playing);
  dlg.OnTimer(1234);
  EXPECT_EQ(win.text(ids::kCount), ".0.");
  EXPECT_TRUE(ctl.playing);
}

TEST_F(Transport, StopRunsItsStepsInOrder) {
  MakeReady(2);
  ctl.SetDevIndex(0);  // a later Load may have moved DevIndex
  ctl.calls.clear();
  // Stop must select the PlayDevNo row from MakeReady(2), not the DevIndex left on the control, so
  // the log starts with DevIndex=2.
  dlg.OnCommand(ids::kStop);
  EXPECT_EQ(ctl.calls, StopCalls(2));
  EXPECT_EQ(SentBytes(ctl), kStopMessages);
  EXPECT_FALSE(ctl.open_);
}

TEST_F(Transport, StopHandsPlayDevNoOnAsSixteenBits) {
  MakeReady();
  // PlayDevNo is 32 bits but DevIndex is int16_t: -1 stays -1, and 65537 (0x10001) keeps only its
  // low 16 bits, giving 1.
  for (auto [devNo, index] : std::vector<std::pair<int32_t, int16_t>>{{-1, -1}, {65537, 1}}) {
    state.transport.PlayDevNo = devNo;
    dlg.OnCommand(ids::kStop);
    EXPECT_EQ(ctl.GetDevIndex(), index) << devNo;
  }
}

// The rows of the state table, walked as a performer goes through them.
TEST_F(Transport, StateTableAcrossAWholePerformance) {
  MakeReady();
  EXPECT_EQ(ButtonsOf(win), kReady);

  dlg.OnCommand(ids::kStart);
  EXPECT_EQ(ButtonsOf(win), kRunning);
  EXPECT_EQ(win.focus, ids::kStop);

  // Six ticks, five counts and the one that plays; the buttons stay in the running row throughout.
  for (int tick = 0; tick < 6; ++tick) {
    dlg.OnTimer(ids::kTimerCountIn);
    EXPECT_EQ(ButtonsOf(win), kRunning) << tick;
  }
  ASSERT_TRUE(ctl.playing);

  // The control's play-end takes the Stop path: stopped buttons, focus on Queue, status .x., the
  // full silence sequence and a closed device.
  ctl.FirePlayEnd();
  EXPECT_EQ(ButtonsOf(win), kStopped);
  EXPECT_EQ(win.focus, ids::kQueue);
  EXPECT_EQ(win.text(ids::kStatus), ".x.");
  EXPECT_EQ(SentBytes(ctl), kStopMessages);
  EXPECT_FALSE(ctl.open_);
}

TEST_F(Transport, StopDuringTheCountInNeverPlays) {
  MakeReady();
  dlg.OnCommand(ids::kStart);
  // Three ticks show .5., .4., .3.; Stop then halts the timer before a sixth tick could call Play.
  for (int tick = 0; tick < 3; ++tick) dlg.OnTimer(ids::kTimerCountIn);
  dlg.OnCommand(ids::kStop);

  EXPECT_FALSE(win.timerRunning);
  EXPECT_EQ(win.text(ids::kCount), ".3.") << "the last count shown stays";
  EXPECT_EQ(win.text(ids::kStatus), ".x.");
  EXPECT_EQ(ButtonsOf(win), kStopped);
  for (const std::string& call : ctl.calls) EXPECT_NE(call, "Play");
}

TEST_F(Transport, StopWhileReadySilencesAndCloses) {
  MakeReady();
  dlg.OnCommand(ids::kStop);
  EXPECT_EQ(SentBytes(ctl), kStopMessages);
  EXPECT_FALSE(ctl.open_);
  EXPECT_EQ(ButtonsOf(win), kStopped);
  EXPECT_EQ(win.focus, ids::kQueue);
  EXPECT_EQ(win.text(ids::kStatus), ".x.");
}

TEST_F(Transport, PlayEndAfterStopRunsStopAgain) {
  MakeReady();
  dlg.OnCommand(ids::kStart);
  for (int tick = 0; tick < 6; ++tick) dlg.OnTimer(ids::kTimerCountIn);
  // Stop during play already silences once; the later play-end must run the whole sequence again
  // instead of being skipped.
  dlg.OnCommand(ids::kStop);
  ctl.calls.clear();
  // Overwriting the status shows the play-end writes .x. itself.
  win.setText(ids::kStatus, "something else");

  ctl.FirePlayEnd();
  // MakeReady without a row leaves device 0 to be selected here.
  EXPECT_EQ(ctl.calls, StopCalls(0));
  std::vector<std::vector<int>> twice = kStopMessages;
  twice.insert(twice.end(), kStopMessages.begin(), kStopMessages.end());
  EXPECT_EQ(SentBytes(ctl), twice);
  EXPECT_EQ(ButtonsOf(win), kStopped);
  EXPECT_EQ(win.text(ids::kStatus), ".x.");
}

TEST_F(Transport, ErrorOnlyWritesTheStatus) {
  MakeReady();
  dlg.OnCommand(ids::kStart);
  for (int tick = 0; tick < 6; ++tick) dlg.OnTimer(ids::kTimerCountIn);
  ctl.calls.clear();

  // An error writes only the status field; buttons, the control's log and its playing state stay
  // as they were.
  ctl.FireError(7, "device gone");
  EXPECT_EQ(win.text(ids::kStatus), "ErrorQuentactrl1");
  EXPECT_EQ(ButtonsOf(win), kRunning);
  EXPECT_TRUE(ctl.calls.empty());
  EXPECT_TRUE(ctl.playing);
}

// Ending from outside while a device is open silences it as Stop does, once,
// and touches nothing when no device is open.
TEST_F(Transport, ExitStopSilencesAnOpenDeviceOnce) {
  ctl.devices = {"A", "B", "C", "D"};
  MakeReady(3);
  dlg.OnCommand(ids::kStart);
  for (int tick = 0; tick < 6; ++tick) dlg.OnTimer(ids::kTimerCountIn);
  // DevIndex is moved after play starts; ExitStop must still select the PlayDevNo row, 3.
  ctl.SetDevIndex(0);
  ctl.calls.clear();

  // ExitStop reads PlayDevNo from the transport state and runs the Stop sequence only while
  // GetDevHandle is nonzero.
  ExitStop exitStop(ctl, state.transport);
  exitStop.Run();
  EXPECT_EQ(ctl.calls, StopCalls(3));
  EXPECT_EQ(SentBytes(ctl), kStopMessages);
  EXPECT_FALSE(ctl.playing);
  EXPECT_FALSE(ctl.open_);

  ctl.OpenDev();  // even a device opened since is left alone: the work is done
  ctl.calls.clear();
  // The second Run returns at once because ran_ is already set, although a device is open again.
  exitStop.Run();
  EXPECT_TRUE(ctl.calls.empty());
}

TEST_F(Transport, ExitStopWithoutAnOpenDeviceSendsNothing) {
  MakeReady();
  // Stop has closed the device, so GetDevHandle is 0 and Run returns without a call or a send.
  dlg.OnCommand(ids::kStop);
  ctl.calls.clear();
  ctl.sent.clear();

  ExitStop(ctl, state.transport).Run();
  EXPECT_TRUE(ctl.sent.empty());
  EXPECT_EQ(ctl.calls, std::vector<std::string>{});
}

}  // namespace
