#include <gtest/gtest.h>

#include <cmath>

#include "tests/quenta/ControlFixture.h"

using Bytes = std::vector<uint8_t>;

class ScheduleTest : public ControlFixture {};

TEST_F(ScheduleTest, PlaysInTimeOrderAndKeepsQueueOrderAtEqualTimes) {
  Queue(0x90, 0x3C, 0x64, 20);
  Queue(0xC0, 0x05, 0, 0);
  Queue(0xB0, 0x07, 0x64, 10);
  Queue(0xB0, 0x0A, 0x40, 10);
  Queue(0x80, 0x3C, 0x00, 10);
  Play();
  PlayTo(9);
  EXPECT_EQ(SentBytes(), (std::vector<Bytes>{{0xC0, 0x05}}));
  PlayTo(100);
  EXPECT_EQ(SentBytes(), (std::vector<Bytes>{{0xC0, 0x05},
                                             {0xB0, 0x07, 0x64},
                                             {0xB0, 0x0A, 0x40},
                                             {0x80, 0x3C, 0x00},
                                             {0x90, 0x3C, 0x64}}));
  EXPECT_EQ(SentAtNs(), (std::vector<int64_t>{0, 10 * kMs, 10 * kMs, 10 * kMs, 20 * kMs}));
  EXPECT_EQ(sink.events, (std::vector<std::string>{"end"}));
}

TEST_F(ScheduleTest, SendsTheDataBytesMidiGivesEachStatus) {
  struct Case {
    int status;
    Bytes sent;  // empty: never sent
  };
  const Case cases[] = {
      {0x90, {0x90, 0x3C, 0x64}},
      {0x80, {0x80, 0x3C, 0x64}},
      {0xA1, {0xA1, 0x3C, 0x64}},
      {0xB0, {0xB0, 0x3C, 0x64}},
      {0xC9, {0xC9, 0x3C}},
      {0xDF, {0xDF, 0x3C}},
      {0xE0, {0xE0, 0x3C, 0x64}},
      {0xF1, {0xF1, 0x3C}},
      {0xF2, {0xF2, 0x3C, 0x64}},
      {0xF3, {0xF3, 0x3C}},
      {0xF6, {0xF6}},
      {0xF8, {0xF8}},
      {0xFA, {0xFA}},
      {0xFB, {0xFB}},
      {0xFC, {0xFC}},
      {0xFE, {0xFE}},
      {0x00, {}},
      {0xFF, {}},
      {0x7F, {}},
      {0xF0, {}},
      {0xF7, {}},
      {0xF4, {}},
      {0xFD, {}},
      {-1, {}},
      {0x190, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // At once ...
    const std::size_t before = log->Count();
    Stage(c.status, 0x3C, 0x64);
    control->SendMsg();
    auto records = log->Records();
    if (c.sent.empty()) {
      EXPECT_EQ(records.size(), before);
    } else {
      ASSERT_EQ(records.size(), before + 1);
      EXPECT_EQ(records.back().bytes, c.sent);
    }
    // ... and from the schedule, with its tag raised either way.
    control->StopPlay();
    Queue(c.status, 0x3C, 0x64, 5, 42);
    const std::size_t queued = log->Count();
    sink.events.clear();
    Play();
    PlayTo(10);
    records = log->Records();
    EXPECT_EQ(records.size(), queued + (c.sent.empty() ? 0 : 1));
    if (!c.sent.empty()) {
      EXPECT_EQ(records.back().bytes, c.sent);
    }
    EXPECT_EQ(sink.events, (std::vector<std::string>{"tag 42", "end"}));
  }
}

TEST_F(ScheduleTest, MasksDataBytesToSevenBits) {
  Stage(0x90, 0xBC, 0x1E4);
  control->SendMsg();
  EXPECT_EQ(SentBytes(), (std::vector<Bytes>{{0x90, 0x3C, 0x64}}));
}

TEST_F(ScheduleTest, RaisesTagPlayedForNonZeroTagsInScheduleOrderThenPlayEnd) {
  Queue(0xC9, 0x20, 0, 30, 9005);
  Queue(0x00, 0, 0, 10, 3);     // tag carrier
  Queue(0xFF, 0, 0, 10, 700);   // tempo line
  Queue(0x90, 0x3C, 0x64, 10);  // tag 0: nothing raised
  Queue(0xF8, 0, 0, 20, -5);
  Play();
  PlayTo(10);
  EXPECT_EQ(sink.events, (std::vector<std::string>{"tag 3", "tag 700"}));
  PlayTo(29);
  EXPECT_EQ(sink.events, (std::vector<std::string>{"tag 3", "tag 700", "tag -5"}));
  PlayTo(30);
  EXPECT_EQ(sink.events,
            (std::vector<std::string>{"tag 3", "tag 700", "tag -5", "tag 9005", "end"}));
  EXPECT_EQ(SentBytes(), (std::vector<Bytes>{{0x90, 0x3C, 0x64}, {0xF8}, {0xC9, 0x20}}));
  for (auto id : sink.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(ScheduleTest, EventsWaitForTheDialogsEventLoop) {
  Queue(0x90, 0x3C, 0x64, 0, 1);
  Play();
  clock->AdvanceTo(start + 5 * kMs);
  EXPECT_TRUE(sink.events.empty());  // posted, not called from the player
  dialog.RunAll();
  EXPECT_EQ(sink.events, (std::vector<std::string>{"tag 1", "end"}));
}

TEST_F(ScheduleTest, TempoOffsetSetBeforePlayScalesDueTimes) {
  struct Case {
    int16_t percent;
    double speed;
  };
  const Case cases[] = {{100, 2.0}, {-100, 0.5}, {50, 1.5},  {-50, 0.75},
                        {0, 1.0},   {-1, 0.995}, {250, 2.0}, {-300, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    control->StopPlay();
    const std::size_t before = log->Count();
    for (int32_t t : {0, 1000, 2000, 3000}) Queue(0xF8, 0, 0, t);
    control->SetTempoOfs(c.percent);
    Play();
    PlayTo(7000);
    auto at = SentAtNs();
    ASSERT_EQ(at.size(), before + 4);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(at[before + static_cast<std::size_t>(i)], std::llround(i * 1000 * kMs / c.speed));
  }
}

TEST_F(ScheduleTest, TempoOffsetChangesSpeedFromTheMomentItIsSet) {
  for (int32_t t : {0, 1000, 2000, 3000, 4000}) Queue(0xF8, 0, 0, t, t + 1);
  Play();
  PlayTo(1500);
  control->SetTempoOfs(100);  // position 1500 ms, now twice as fast
  PlayTo(2250);
  control->SetTempoOfs(-100);  // position 3000 ms, now half as fast
  PlayTo(10000);
  EXPECT_EQ(SentAtNs(), (std::vector<int64_t>{0, 1000 * kMs, 1750 * kMs, 2250 * kMs, 4250 * kMs}));
  EXPECT_EQ(sink.events, (std::vector<std::string>{"tag 1", "tag 1001", "tag 2001", "tag 3001",
                                                   "tag 4001", "end"}));
}

TEST_F(ScheduleTest, StopPlayStopsAtOnceAndDropsEventsOfTheRun) {
  for (int32_t t = 0; t < 1000; t += 100) Queue(0x90, 0x3C, 0x64, t, t + 1);
  Play();
  clock->AdvanceTo(start + 450 * kMs);  // five sent, their tags still on their way
  control->StopPlay();
  dialog.RunAll();
  EXPECT_EQ(log->Count(), 5u);
  EXPECT_TRUE(sink.events.empty());
  clock->AdvanceTo(start + 5000 * kMs);
  dialog.RunAll();
  EXPECT_EQ(log->Count(), 5u);
  EXPECT_TRUE(sink.events.empty());

  // The schedule is empty afterwards: the next Play ends at once.
  Play();
  PlayTo(5000);
  EXPECT_EQ(log->Count(), 5u);
  EXPECT_EQ(sink.events, (std::vector<std::string>{"end"}));
}

TEST_F(ScheduleTest, CloseDevAndOpenDevEmptyTheSchedule) {
  Queue(0x90, 0x3C, 0x64, 0);
  control->CloseDev();
  EXPECT_EQ(control->GetDevHandle(), 0);
  control->OpenDev();
  EXPECT_NE(control->GetDevHandle(), 0);
  Queue(0x91, 0x3C, 0x64, 0);
  control->OpenDev();
  Play();
  PlayTo(100);
  EXPECT_EQ(log->Count(), 0u);
  EXPECT_EQ(sink.events, (std::vector<std::string>{"end"}));
  EXPECT_EQ(log->Opens(), 3);
  EXPECT_EQ(log->Closes(), 2);
}

TEST_F(ScheduleTest, PlayWithoutAnOpenDeviceReportsError) {
  control->CloseDev();
  Queue(0x90, 0x3C, 0x64, 0, 1);
  Play();
  PlayTo(100);
  EXPECT_EQ(sink.events, (std::vector<std::string>{"error 3"}));
}

TEST_F(ScheduleTest, FailingDeviceReportsOnceThenBehavesAsClosed) {
  log->failAfter = 3;
  for (int32_t t = 0; t < 6; ++t) Queue(0x90, 0x3C, 0x64, t * 10, t + 1);
  Play();
  PlayTo(100);
  EXPECT_EQ(log->Count(), 3u);
  // Tags of what went out, then the error; the run ends there, no PlayEnd.
  EXPECT_EQ(sink.events, (std::vector<std::string>{"tag 1", "tag 2", "tag 3", "error 2"}));
  ASSERT_EQ(sink.errorTexts.size(), 1u);
  EXPECT_FALSE(sink.errorTexts[0].empty());
  EXPECT_EQ(control->GetDevHandle(), 0);

  // Stop's messages and a long message go nowhere, and nothing more is reported.
  Stage(0xFC, 0, 0);
  control->SendMsg();
  const uint8_t sysex[] = {0xF0, 0x43, 0x7E, 0x00, 0x10, 0x7F, 0xF7};
  MidiHdr hdr;
  hdr.data = sysex;
  hdr.length = sizeof sysex;
  EXPECT_EQ(control->PrepareHeader(1, &hdr), midiout::kInvalidHandle);
  control->CloseDev();
  dialog.RunAll();
  EXPECT_EQ(sink.events.size(), 4u);

  // Opened again, it works.
  log->failAfter = -1;
  control->OpenDev();
  Stage(0xFC, 0, 0);
  control->SendMsg();
  EXPECT_EQ(log->Count(), 4u);
}

TEST_F(ScheduleTest, SendMsgFailureReportsError) {
  log->failAfter = 0;
  Stage(0xFC, 0, 0);
  control->SendMsg();
  control->SendMsg();
  dialog.RunAll();
  EXPECT_EQ(sink.events, (std::vector<std::string>{"error 2"}));
}

// Long messages: prepare, send, done flag, unprepare.
TEST_F(ScheduleTest, LongMessageFollowsTheHeaderRules) {
  const int32_t handle = control->GetDevHandle();
  ASSERT_NE(handle, 0);
  const uint8_t sysex[] = {0xF0, 0x43, 0x7E, 0x00, 0x10, 0x7F, 0xF7};
  MidiHdr hdr;
  hdr.data = sysex;
  hdr.length = sizeof sysex;
  EXPECT_EQ(control->LongMsg(handle, &hdr), midiout::kUnprepared);
  EXPECT_EQ(control->PrepareHeader(handle + 1, &hdr), midiout::kInvalidHandle);
  EXPECT_EQ(control->PrepareHeader(handle, nullptr), midiout::kInvalidParam);
  ASSERT_EQ(control->PrepareHeader(handle, &hdr), midiout::kNoError);
  ASSERT_EQ(control->LongMsg(handle, &hdr), midiout::kNoError);
  EXPECT_NE(hdr.flags.load() & midiout::kDone, 0u);
  EXPECT_EQ(control->UnprepareHeader(handle, &hdr), midiout::kNoError);
  EXPECT_EQ(hdr.flags.load() & midiout::kPrepared, 0u);
  EXPECT_EQ(SentBytes(), (std::vector<Bytes>{Bytes(sysex, sysex + sizeof sysex)}));

  // A handle of an earlier opening is no longer valid.
  control->OpenDev();
  EXPECT_NE(control->GetDevHandle(), handle);
  EXPECT_EQ(control->PrepareHeader(handle, &hdr), midiout::kInvalidHandle);
}

// A message the device cannot carry whole is refused, never reported done:
// the caller keeps its header, and the device stays usable.
TEST_F(ScheduleTest, UnsendableLongMessagesAreRefused) {
  const int32_t handle = control->GetDevHandle();
  ASSERT_NE(handle, 0);
  const Bytes unterminated = {0xF0, 0x43, 0x7E, 0x00, 0x10, 0x7F};
  const Bytes statusInside = {0xF0, 0x43, 0x90, 0x00, 0x10, 0x7F, 0xF7};
  const Bytes dataFirst = {0x43, 0x7E, 0xF7};
  Bytes tooLong(16385, 0x01);
  tooLong.front() = 0xF0;
  tooLong.back() = 0xF7;
  for (const Bytes& msg : {unterminated, statusInside, dataFirst, tooLong}) {
    MidiHdr hdr;
    hdr.data = msg.data();
    hdr.length = static_cast<uint32_t>(msg.size());
    ASSERT_EQ(control->PrepareHeader(handle, &hdr), midiout::kNoError);
    EXPECT_EQ(control->LongMsg(handle, &hdr), midiout::kInvalidParam) << msg.size();
    EXPECT_EQ(hdr.flags.load() & midiout::kDone, 0u);
    EXPECT_EQ(control->UnprepareHeader(handle, &hdr), midiout::kNoError);
  }
  EXPECT_TRUE(SentBytes().empty());
  EXPECT_NE(control->GetDevHandle(), 0);
}

// A stalled player: the messages due during the stall go out at its end, in
// order; every later one at its own time, as if nothing had happened.
TEST_F(ScheduleTest, AfterAStallOfAnyLengthTheRestIsOnSchedule) {
  for (int64_t stallMs : {150, 1500, 3000}) {
    SCOPED_TRACE(stallMs);
    control->StopPlay();
    const std::size_t before = log->Count();
    for (int32_t t = 0; t < 6000; t += 10) Queue(0x90, 0x3C, 0x64, t);
    Play();
    PlayTo(1000);
    clock->JumpTo(start + (1000 + stallMs) * kMs);
    PlayTo(7000);
    const auto records = log->Records();
    ASSERT_EQ(records.size(), before + 600);
    for (std::size_t i = before; i < records.size(); ++i) {
      const int64_t t = static_cast<int64_t>(i - before) * 10;
      const int64_t handed = records[i].handedNs - start;
      EXPECT_EQ(records[i].dueNs - start, t * kMs);
      if (t > 1000 && t <= 1000 + stallMs)
        EXPECT_EQ(handed, (1000 + stallMs) * kMs) << t;
      else
        EXPECT_EQ(handed, t * kMs) << t;
    }
  }
}

namespace {
// Applies tempo tags as the dialog's tag handler does.
class TempoSink : public RecordingSink {
 public:
  explicit TempoSink(CQuentactrl1& control) : control_(control) {}
  void OnTagPlayed(int32_t& tag) override {
    RecordingSink::OnTagPlayed(tag);
    if (tag % 1000 >= 500) control_.SetTempoOfs(static_cast<int16_t>(tag % 1000 - 700));
  }

 private:
  CQuentactrl1& control_;
};
}  // namespace

// A tempo tag due during a stall, handled after it: the new speed counts from
// the tag's own due time, not from when the dialog got to it.
TEST_F(ScheduleTest, ATempoChangeDuringAStallCountsFromItsTagsDueTime) {
  TempoSink tempo(*control);
  control->SetEventSink(&tempo);
  for (int32_t t = 0; t < 6000; t += 10) Queue(0x90, 0x3C, 0x64, t, t == 1500 ? 800 : 0);
  Play();
  PlayTo(1000);
  clock->JumpTo(start + 2500 * kMs);  // the tag plays late, at the stall's end
  dialog.RunAll();                    // twice as fast from 1500 ms on
  PlayTo(6000);
  const auto at = SentAtNs();
  ASSERT_EQ(at.size(), 600u);
  for (std::size_t i = 0; i < at.size(); ++i) {
    const int64_t t = static_cast<int64_t>(i) * 10;
    const int64_t due = t <= 1500 ? t * kMs : (1500 * kMs + (t - 1500) * kMs / 2);
    if (due <= 2500 * kMs)
      EXPECT_GE(at[i], std::min<int64_t>(due, 1000 * kMs)) << t;  // late, at the stall's end
    else
      EXPECT_EQ(at[i], due) << t;
  }
  EXPECT_EQ(tempo.events.front(), "tag 800");
}

// Stop after a stall drops the device's backlog before FC goes out; a run
// that ended by itself keeps its last messages.
TEST_F(ScheduleTest, StopDropsTheBacklogOfARunItCutsShort) {
  for (int32_t t = 0; t < 3000; t += 10) Queue(0x90, 0x3C, 0x64, t);
  Play();
  PlayTo(1000);
  clock->JumpTo(start + 2500 * kMs);
  control->StopPlay();
  EXPECT_EQ(log->Drops(), 1);
  Stage(0xFC, 0, 0);
  control->SendMsg();
  control->CloseDev();
  EXPECT_EQ(SentBytes().back(), (Bytes{0xFC}));

  control->OpenDev();
  Queue(0x90, 0x3C, 0x64, 10);
  Play();
  PlayTo(100);
  EXPECT_EQ(sink.events.back(), "end");
  control->StopPlay();
  EXPECT_EQ(log->Drops(), 1);
}

// A device that wants its messages a lead ahead gets them then, with their
// true due times; the dialog still hears of tags and the end on the beat, and
// Stop before the end drops what was handed over early.
TEST_F(ScheduleTest, ALeadHandsOverEarlyWhileTagsAndTheEndStayOnTheBeat) {
  log->leadNs = 5 * kMs;
  for (int32_t t : {0, 10, 20}) Queue(0x90, 0x3C, 0x64, t, t == 10 ? 3 : 0);
  Play();
  PlayTo(9);
  EXPECT_EQ(SentAtNs(), (std::vector<int64_t>{0, 5 * kMs}));
  EXPECT_TRUE(sink.events.empty());
  PlayTo(16);
  EXPECT_EQ(sink.events, (std::vector<std::string>{"tag 3"}));
  const auto records = log->Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2].handedNs - start, 15 * kMs);
  EXPECT_EQ(records[2].dueNs - start, 20 * kMs);
  control->StopPlay();  // the last message is with the device, not yet due
  EXPECT_EQ(log->Drops(), 1);
  PlayTo(100);
  EXPECT_EQ(sink.events, (std::vector<std::string>{"tag 3"}));

  for (int32_t t : {0, 10, 20}) Queue(0x90, 0x3C, 0x64, t);
  Play();
  PlayTo(19);
  EXPECT_EQ(sink.events.back(), "tag 3");
  PlayTo(20);
  EXPECT_EQ(sink.events.back(), "end");
  control->StopPlay();  // ended by itself: its messages stay
  EXPECT_EQ(log->Drops(), 1);
}
