/*
 * Checks the Queue command, which turns the event list into timed messages for the controller. The
 * tests cover opening the chosen device, the dialog after success, the status bytes and
 * millisecond times of ordinary lines, the note-off lead and tempo tags. They also cover how a
 * song that cannot be timed, or a bad line, stops the command. The CompileFixture adds lines with
 * Line and Marker, runs Queue, and reads the queued messages back through LineMsgs and ctl.queued.
 * Each Msg holds a status byte, two data bytes, a time in ms and a tag.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/compile/CompileFixture.h"

namespace {

TEST_F(CompileTest, PreparationOpensTheChosenDeviceInOrder) {
  win.listAddString(ids::kDevices, "Second Device");
  ctl.devices.push_back("Second Device");
  win.listSetCurSel(ids::kDevices, 1);
  Queue();
  // The device index is set first; playback is stopped and the old device closed before the new
  // one opens, and only then is the tempo offset reset.
  const std::vector<std::string> expected{"DevIndex=1", "StopPlay", "CloseDev", "OpenDev",
                                          "TempoOfs=0"};
  EXPECT_EQ(ctl.calls, expected);
  EXPECT_EQ(state.transport.PlayDevNo, 1);
  EXPECT_EQ(state.transport.OutDevHandle, ctl.handle);
}

TEST_F(CompileTest, NoSelectedDeviceUsesRowMinusOne) {
  win.listSetCurSel(ids::kDevices, -1);
  Queue();
  EXPECT_EQ(ctl.calls.front(), "DevIndex=-1");
  // With no row selected, OutDevHandle stays 0, the value the section sender answers with
  // kNoHandle.
  EXPECT_EQ(state.transport.PlayDevNo, -1);
  EXPECT_EQ(state.transport.OutDevHandle, 0);
}

TEST_F(CompileTest, SuccessLeavesTheDialogReady) {
  Line(0, 3, 60, 100, 1);
  Queue();
  EXPECT_EQ(Status(), "Ready");
  EXPECT_TRUE(win.isEnabled(ids::kStart));
  // Focus moves to Start; the setting controls and both lists stay enabled, while Load, Queue,
  // Quit and the brand radios are locked.
  EXPECT_EQ(win.focus, ids::kStart);
  EXPECT_TRUE(win.isEnabled(ids::kStop));
  for (int id : {ids::kLoad, ids::kQueue, ids::kQuit, ids::kRoland, ids::kYamaha, ids::kKorg,
                 ids::kKorgFill})
    EXPECT_FALSE(win.isEnabled(id)) << id;
  for (int id : {ids::kIntro1, ids::kEnding1, ids::kIntroOn, ids::kFx, ids::kClick, ids::kEvents,
                 ids::kDevices})
    EXPECT_TRUE(win.isEnabled(id)) << id;
}

TEST_F(CompileTest, OrdinaryLinesWithTheirStatusAndTime) {
  // Kinds 0 to 4 become control change, program change, pitch bend, note on and note off; the low
  // nibble is the channel minus one, so channel 3 gives 2 and channel 16 gives F.
  Line(0, 0, 7, 100, 3);
  Line(0, 1, 5, 0, 3);
  Line(480, 2, 0, 64, 3);
  Line(1920, 3, 60, 90, 16);
  Line(2000, 4, 60, 0, 16);
  Queue();
  const std::vector<Msg> expected{
      {0xB2, 7, 100, 0, 0},    {0xC2, 5, 0, 0, 0},     {0xE2, 0, 64, 499, 0},
      {0x9F, 60, 90, 2000, 0}, {0x8F, 60, 0, 2082, 0},  // note off moved 1 ms earlier
  };
  EXPECT_EQ(LineMsgs(), expected);
  // At 1.041667 ms per tick, tick 2000 is 2083 ms, and the note off is queued at 2082.
  EXPECT_EQ(state.compiler.LastTime, 2083);  // before the note-off lead
}

TEST_F(CompileTest, NoteOffLead) {
  struct Case {
    long tick;
    int kind, channel;
    int16_t status;
    int32_t ms;
  };
  // At the fixture's timing, tick 1920 is 2000 ms. A note off moves back by the lead only when its
  // time exceeds the lead; drum-channel note offs and note ons stay where they are.
  const Case cases[] = {
      {1920, 4, 1, 0x80, 1999},   // moved by the lead of 1 ms
      {1, 4, 1, 0x80, 1},         // 1 ms is not greater than the lead
      {2, 4, 1, 0x80, 1},         // 2 ms is
      {1920, 4, 10, 0x89, 2000},  // drum note offs stay
      {1920, 3, 1, 0x90, 2000},   // note ons stay
  };
  for (const Case& c : cases) {
    state.events.clear();
    Line(c.tick, c.kind, 60, 0, c.channel);
    Queue();
    ASSERT_FALSE(ctl.queued.empty());
    EXPECT_EQ(ctl.queued.front(), (Msg{c.status, 60, 0, c.ms, 0})) << c.tick << " kind " << c.kind;
  }
}

TEST_F(CompileTest, NoteOffLeadOfASlowSongIsItsWholeMilliseconds) {
  state.song.TempoUs = 1000000;
  state.song.TempoBpm = 60;
  // The lead is the whole milliseconds per tick, here 10. Tick 100 is queued at 1031 and tick 5 at
  // 42, and the earlier time comes first even though it was added second.
  state.song.Division = 96;  // 10.416 ms per tick, lead 10
  Line(100, 4, 60, 0, 2);    // 1041 ms
  Line(5, 4, 61, 0, 2);      // 52 ms
  Queue();
  EXPECT_EQ(LineMsgs(), (std::vector<Msg>{{0x81, 61, 0, 42, 0}, {0x81, 60, 0, 1031, 0}}));
}

TEST_F(CompileTest, TempoLinesQueueTheirTagThenTheirMessage) {
  Line(0, 5, 120, 0, 1);     // at time 0: no tag
  Line(1920, 5, 120, 0, 1);  // equal to the first tempo: 700
  Line(3840, 5, 130, 0, 1);
  Line(5760, 5, 50, 0, 1);
  Queue();
  // The first tempo line, at time 0, queues no tag; each later one queues a tag at the same ms,
  // ahead of its 0xFF tempo message. Read through PlayTag's decoding, 700, 708 and 600 mean +0, +8
  // and −100 percent against the first tempo of 120.
  const std::vector<Msg> expected{
      {0xFF, 120, 0, 0, 0},                           //
      {0, 0, 0, 2000, 700}, {0xFF, 120, 0, 2000, 0},  //
      {0, 0, 0, 4000, 708}, {0xFF, 130, 0, 4000, 0},  //
      {0, 0, 0, 6000, 600}, {0xFF, 50, 0, 6000, 0},
  };
  EXPECT_EQ(LineMsgs(), expected);
}

TEST_F(CompileTest, UntimeableSongIsRefusedBeforeAnythingChanges) {
  struct Case {
    int32_t tempoUs;
    uint32_t division, noteDen;
  };
  // Each case zeroes one of tempo, division and note denominator. A fresh window, controller and
  // state per case show that nothing was called, queued or sent, and that the buttons stay as they
  // were.
  for (const Case& c : {Case{0, 480, 4}, Case{500000, 0, 4}, Case{500000, 480, 0}}) {
    FakeDialogWindow w;
    w.enable(ids::kQueue, true);
    w.listAddString(ids::kDevices, "Test Device");
    w.listSetCurSel(ids::kDevices, 0);
    RecordingQuenta q;
    ProgramState s;
    s.song.TempoUs = c.tempoUs;
    s.song.Division = c.division;
    s.song.SoNoteDen = c.noteDen;
    s.events.add("000000:3:060;100;01;");
    s.song.ItemCount = 1;
    DialogContext dc{w, q, s, longOut, clicker};
    QueueCommand(dc);
    EXPECT_EQ(w.text(ids::kStatus), "Error 04: No tempo, division or time signature");
    // The message must fit within the status field's 51-character limit.
    EXPECT_LE(w.text(ids::kStatus).size(), 51u);
    EXPECT_TRUE(q.calls.empty());
    EXPECT_TRUE(q.queued.empty());
    EXPECT_TRUE(q.sent.empty());
    EXPECT_TRUE(w.isEnabled(ids::kLoad));
    EXPECT_TRUE(w.isEnabled(ids::kQueue));
    EXPECT_TRUE(w.isEnabled(ids::kQuit));
    EXPECT_FALSE(w.isEnabled(ids::kStop));
  }
}

// Each failing line stops the command there: what came before stays queued,
// nothing of the closing is queued or sent, and only Stop is usable.
TEST_F(CompileTest, BadLinesStopTheCommandWhereTheyAre) {
  struct Case {
    const char* bad;
    const char* text;
  };
  // Seven-digit ticks, kind 6 and a cut-off line are bad items; on drum channel 10 with the Roland
  // brand, notes 50 and 63 are refused as drum data.
  const Case cases[] = {
      {"1000000:3:060;100;01;", "Error 01: Bad Item in m_ListEvn"},
      {"000960:6:060;100;01;", "Error 02: Bad Item in m_ListEvn"},
      {"000960:3:050;100;10;", "BadDrData <1>"},
      {"000960:3:063;100;10;", "BadDrData <1>"},
      {"000960:3:060;", "Error 01: Bad Item in m_ListEvn"},
  };
  for (const Case& c : cases) {
    state.events.clear();
    state.settings.brand = Brand::Roland;
    win.enable(ids::kLoad, true);
    win.enable(ids::kQueue, true);
    Line(0, 1, 5, 0, 1);
    state.events.add(c.bad);
    Line(999000, 3, 60, 100, 1);  // sorts after the bad line
    Queue();
    EXPECT_EQ(Status(), c.text) << c.bad;
    // Only the program change before the bad line is queued; the note after it never is.
    EXPECT_EQ(ctl.queued, (std::vector<Msg>{{0xC0, 5, 0, 0, 0}})) << c.bad;
    EXPECT_TRUE(ctl.sent.empty()) << c.bad;
    EXPECT_FALSE(win.isEnabled(ids::kLoad));
    EXPECT_FALSE(win.isEnabled(ids::kQueue));
    EXPECT_FALSE(win.isEnabled(ids::kQuit));
    EXPECT_FALSE(win.isEnabled(ids::kStart));
    EXPECT_TRUE(win.isEnabled(ids::kStop));
    EXPECT_TRUE(win.isEnabled(ids::kRoland));
  }
}

TEST_F(CompileTest, MissingLineIsABadItem) {
  Line(0, 1, 5, 0, 1);
  Line(480, 1, 6, 0, 1);
  state.song.ItemCount = 5;  // a later load failed part-way
  QueueCommand(ctx);
  EXPECT_EQ(Status(), "Error 01: Bad Item in m_ListEvn");
  // The lines that exist are queued before the missing third item stops the command; tick 480 is
  // expected at 499 ms, not 500.
  EXPECT_EQ(ctl.queued, (std::vector<Msg>{{0xC0, 5, 0, 0, 0}, {0xC0, 6, 0, 499, 0}}));
}

TEST_F(CompileTest, OnlyItemCountLinesAreCompiled) {
  Line(0, 1, 5, 0, 1);
  Line(480, 1, 6, 0, 1);
  state.song.ItemCount = 1;
  QueueCommand(ctx);
  // Lines past ItemCount are ignored even though they are in the list.
  EXPECT_EQ(LineMsgs(), (std::vector<Msg>{{0xC0, 5, 0, 0, 0}}));
}

TEST_F(CompileTest, SecondQueueStartsAfresh) {
  state.settings.brand = Brand::Roland;
  state.settings.IntroOn = 0;
  Marker(0, 57);
  Marker(1920, 61);
  Marker(3840, 53);
  Queue();
  const std::vector<Msg> first = ctl.queued;
  win.enable(ids::kQueue, true);
  Queue();
  // The second run queues the same messages instead of adding to the first run's; the tag count
  // and start positions hold the values of one run only.
  EXPECT_EQ(ctl.queued, first);
  EXPECT_EQ(state.compiler.MsTagCount, 3);
  EXPECT_EQ(state.compiler.StartPos, (std::vector<int32_t>{2}));
}

}  // namespace
