#include <chrono>
#include <string>
#include <vector>

#include "tests/transport/DialogFixture.h"
#include "transport/SectionControlSender.h"
#include "ui/commands/TagHandler.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Logs every call in order, so the header's life can be followed.
struct LoggingLongOut : RecordingLongOut {
  std::vector<std::string> log;
  int unprepareResult = 0;  // returned instead of the base's answer when set
  int PrepareHeader(int32_t h, MidiHdr* hdr) override {
    log.push_back("prepare");
    return RecordingLongOut::PrepareHeader(h, hdr);
  }
  int LongMsg(int32_t h, MidiHdr* hdr) override {
    log.push_back("long");
    return RecordingLongOut::LongMsg(h, hdr);
  }
  int UnprepareHeader(int32_t h, MidiHdr* hdr) override {
    log.push_back("unprepare@" + std::to_string(h));
    if (unprepareResult) return unprepareResult;
    return RecordingLongOut::UnprepareHeader(h, hdr);
  }
};

struct SendYmSysExTest : ::testing::Test {
  FakeDialogWindow win;
  RecordingQuenta ctl;
  ProgramState state;
  LoggingLongOut out;
  RecordingClicker clicker;
  DialogContext ctx{win, ctl, state, out, clicker};

  void SetUp() override {
    state.settings.brand = Brand::Yamaha;
    state.transport.OutDevHandle = 77;
  }
  // The device finishes with the header it held.
  void DeviceFinishes() {
    out.neverDone = false;
    state.section.SysExHdr.flags.fetch_and(~midiout::kInQueue);
    state.section.SysExHdr.flags.fetch_or(midiout::kDone);
  }
};

TEST_F(SendYmSysExTest, OtherBrandsTouchNothing) {
  for (Brand b : {Brand::Roland, Brand::Korg}) {
    state.settings.brand = b;
    for (int32_t handle : {0, 77}) {
      state.transport.OutDevHandle = handle;
      EXPECT_EQ(SendYmSysEx(ctx, 16, 1), ymsysex::kSent);
    }
  }
  EXPECT_TRUE(out.log.empty());
}

TEST_F(SendYmSysExTest, NoDeviceHandleBeforeTheFirstQueue) {
  state.transport.OutDevHandle = 0;
  EXPECT_EQ(SendYmSysEx(ctx, 16, 1), ymsysex::kNoHandle);
  EXPECT_TRUE(out.log.empty());
}

TEST_F(SendYmSysExTest, SendsTheSwitchOnAndOffMessagesBackToBack) {
  EXPECT_EQ(SendYmSysEx(ctx, 8, 0), ymsysex::kSent);
  EXPECT_EQ(SendYmSysEx(ctx, 16, 1), ymsysex::kSent);
  EXPECT_EQ(out.sent, (std::vector<Bytes>{{0xF0, 0x43, 0x7E, 0x00, 0x08, 0x00, 0xF7},
                                          {0xF0, 0x43, 0x7E, 0x00, 0x10, 0x7F, 0xF7}}));
  EXPECT_EQ(out.handles, (std::vector<int32_t>{77, 77}));
  EXPECT_EQ(out.log, (std::vector<std::string>{"prepare", "long", "unprepare@77", "prepare", "long",
                                               "unprepare@77"}));
  EXPECT_EQ(state.section.SysExHdrHandle, 0);
  EXPECT_EQ(state.section.SysExHdr.length, 7u);
}

TEST_F(SendYmSysExTest, FailuresReturnTheirCodesAndFreeTheHeader) {
  out.failPrepare = midiout::kNotReady;
  EXPECT_EQ(SendYmSysEx(ctx, 8, 1), ymsysex::kPrepareFailed);
  EXPECT_EQ(out.log, std::vector<std::string>{"prepare"}) << "nothing to unprepare";

  out.failPrepare = 0;
  out.failLongMsg = midiout::kDeviceError;
  out.log.clear();
  EXPECT_EQ(SendYmSysEx(ctx, 8, 1), ymsysex::kSendFailed);
  EXPECT_EQ(out.log, (std::vector<std::string>{"prepare", "long", "unprepare@77"}));
  EXPECT_EQ(state.section.SysExHdrHandle, 0);

  out.failLongMsg = 0;
  EXPECT_EQ(SendYmSysEx(ctx, 9, 1), ymsysex::kSent) << "the header is free for the next send";
  EXPECT_TRUE(out.sent.size() == 1 && out.sent[0][4] == 9);
}

// A device that never reports the message done must not hold the dialog, and
// the header it holds must not be unprepared or rewritten.
TEST_F(SendYmSysExTest, StuckDeviceIsWaitedForOnlyBoundedTime) {
  out.neverDone = true;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(SendYmSysEx(ctx, 8, 0), ymsysex::kNotFinished);
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(waited, ymsysex::kDoneWait);
  EXPECT_LT(waited, std::chrono::seconds(2));
  EXPECT_EQ(out.unprepares, 0);
  EXPECT_EQ(state.section.SysExHdrHandle, 77) << "left prepared while the device holds it";

  // The next send finds the header still held: it sends nothing and leaves
  // the held buffer as it was.
  state.transport.OutDevHandle = 78;  // a new Queue may have opened another device
  out.log.clear();
  EXPECT_EQ(SendYmSysEx(ctx, 16, 0), ymsysex::kPrepareFailed);
  EXPECT_EQ(out.log, std::vector<std::string>{"unprepare@77"});
  EXPECT_EQ(state.section.SecOffMsg[4], 8);
  EXPECT_EQ(out.sent.size(), 1u);

  // Once the device lets go, the next send takes the header back and goes on.
  DeviceFinishes();
  out.log.clear();
  EXPECT_EQ(SendYmSysEx(ctx, 16, 1), ymsysex::kSent);
  EXPECT_EQ(out.log, (std::vector<std::string>{"unprepare@77", "prepare", "long", "unprepare@78"}));
  EXPECT_EQ(out.sent.back(), (Bytes{0xF0, 0x43, 0x7E, 0x00, 0x10, 0x7F, 0xF7}));
  EXPECT_EQ(out.handles.back(), 78);
}

TEST_F(SendYmSysExTest, HeaderHeldByAClosedDeviceIsTakenBack) {
  out.neverDone = true;
  EXPECT_EQ(SendYmSysEx(ctx, 8, 0), ymsysex::kNotFinished);
  out.neverDone = false;
  out.unprepareResult = midiout::kInvalidHandle;  // Stop closed that device
  EXPECT_EQ(SendYmSysEx(ctx, 16, 1), ymsysex::kSent);
  EXPECT_EQ(out.sent.size(), 2u);
}

}  // namespace
