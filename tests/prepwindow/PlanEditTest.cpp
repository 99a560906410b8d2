// The plan as the window edits it: edits, their limits, undo and redo, and
// the --sections text both ways.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "prepare/SectionPlan.h"
#include "prepare/window/model/PlanEdit.h"

namespace {

using prepwin::LaneEntry;
using prepwin::PlanEdit;

// The keys the plan entries carry; Text() prints each under its section name (53 as intro, 57 as
// A, 61 as fill and so on), as the expected texts below show.
const int kIntro = 53, kA = 57, kB = 58, kFill = 61, kBreak = 55, kEnding = 54;

// 1:intro, 5:A, 13:fill, 14:B on 32 measures.
PlanEdit Sample() {
  PlanEdit p;
  // Each entry is start measure, key, reason and edit note, on a song of 32 measures; Reset leaves
  // nothing to undo, which the cases rely on when they compare CanUndo with whether the edit
  // changed anything.
  p.Reset({{1, kIntro, "opening", ""},
           {5, kA, "returns", ""},
           {13, kFill, "drums", ""},
           {14, kB, "new music", ""}},
          32);
  return p;
}

// One edit on a fresh sample: what it returns (whether the plan changed) and the plan text
// expected after it.
struct EditCase {
  const char* what;
  std::function<bool(PlanEdit&)> edit;
  bool changed;
  const char* text;
};

TEST(PlanEdit, EditsGiveTheSectionsText) {
  // Moves are clamped, not refused: Move(5, 20) stops at 12, one before the fill at 13, and
  // Move(14, 99) stops at 32, the song's last measure. Move(14, 2) has no room at all, since the
  // fill at 13 is just before it, so it returns false and the plan stays.
  const EditCase cases[] = {
      {"new start inside a block", [](PlanEdit& p) { return p.SetSection(9, kB); }, true,
       "1:intro,5:A,9:B,13:fill,14:B"},
      {"section of a start changed", [](PlanEdit& p) { return p.SetSection(13, kBreak); }, true,
       "1:intro,5:A,13:break,14:B"},
      {"same section again", [](PlanEdit& p) { return p.SetSection(5, kA); }, false,
       "1:intro,5:A,13:fill,14:B"},
      {"start past the song", [](PlanEdit& p) { return p.SetSection(33, kA); }, false,
       "1:intro,5:A,13:fill,14:B"},
      {"the last measure", [](PlanEdit& p) { return p.SetSection(32, kEnding); }, true,
       "1:intro,5:A,13:fill,14:B,32:ending"},
      {"a pass marker is no section", [](PlanEdit& p) { return p.SetSection(20, 62); }, false,
       "1:intro,5:A,13:fill,14:B"},
      {"remove a middle block", [](PlanEdit& p) { return p.Remove(13); }, true, "1:intro,5:A,14:B"},
      {"remove the first block", [](PlanEdit& p) { return p.Remove(1); }, true, "5:A,13:fill,14:B"},
      {"remove where no block starts", [](PlanEdit& p) { return p.Remove(6); }, false,
       "1:intro,5:A,13:fill,14:B"},
      {"move a start later", [](PlanEdit& p) { return p.Move(5, 7); }, true,
       "1:intro,7:A,13:fill,14:B"},
      {"move stops before the next block", [](PlanEdit& p) { return p.Move(5, 20); }, true,
       "1:intro,12:A,13:fill,14:B"},
      {"move stops after the block before", [](PlanEdit& p) { return p.Move(14, 2); }, false,
       "1:intro,5:A,13:fill,14:B"},
      {"the last block moves up to the end", [](PlanEdit& p) { return p.Move(14, 99); }, true,
       "1:intro,5:A,13:fill,32:B"},
      {"the first block moves later", [](PlanEdit& p) { return p.Move(1, 3); }, true,
       "3:intro,5:A,13:fill,14:B"},
      {"nothing moves below measure 1", [](PlanEdit& p) { return p.Move(1, -2); }, false,
       "1:intro,5:A,13:fill,14:B"},
  };
  // A fresh sample each time, so no case sees the edits of another.
  for (const EditCase& c : cases) {
    PlanEdit p = Sample();
    EXPECT_EQ(c.edit(p), c.changed) << c.what;
    EXPECT_EQ(p.Text(), c.text) << c.what;
    EXPECT_EQ(p.CanUndo(), c.changed) << c.what;
  }
}

// BlockAt maps a measure to the index of the block holding it, and -1 before measure 1; BlockEnd
// gives a block's last measure: 12 for A, 13 for the one-measure fill, and 32 for B, the last
// block, which runs to the song's end.
TEST(PlanEdit, BlocksAndTheirEnds) {
  const PlanEdit p = Sample();
  EXPECT_EQ(p.BlockAt(0), -1);
  EXPECT_EQ(p.BlockAt(4), 0);
  EXPECT_EQ(p.BlockAt(12), 1);
  EXPECT_EQ(p.BlockAt(13), 2);
  EXPECT_EQ(p.BlockAt(32), 3);
  EXPECT_EQ(p.BlockEnd(1), 12);
  EXPECT_EQ(p.BlockEnd(2), 13);
  EXPECT_EQ(p.BlockEnd(3), 32);
}

TEST(PlanEdit, UndoAndRedoWalkTheSteps) {
  PlanEdit p = Sample();
  ASSERT_TRUE(p.SetSection(9, kB));
  ASSERT_TRUE(p.Move(9, 10));
  ASSERT_TRUE(p.Remove(13));
  // The three edits: B set at 9, moved to 10, then the fill at 13 removed.
  EXPECT_EQ(p.Text(), "1:intro,5:A,10:B,14:B");
  ASSERT_TRUE(p.Undo());
  EXPECT_EQ(p.Text(), "1:intro,5:A,10:B,13:fill,14:B");
  ASSERT_TRUE(p.Undo());
  ASSERT_TRUE(p.Undo());
  EXPECT_EQ(p.Text(), "1:intro,5:A,13:fill,14:B");
  // The Reset in Sample is no step, so a fourth Undo has nothing to take back.
  EXPECT_FALSE(p.Undo());
  ASSERT_TRUE(p.Redo());
  EXPECT_EQ(p.Text(), "1:intro,5:A,9:B,13:fill,14:B");
  // A new edit drops what could be redone.
  ASSERT_TRUE(p.SetSection(20, kEnding));
  EXPECT_FALSE(p.CanRedo());
  EXPECT_EQ(p.Text(), "1:intro,5:A,9:B,13:fill,14:B,20:ending");
}

// ChangeGrid swaps grid, bar lines, plan and measure count as one step, so a single Undo brings
// back all four together.
TEST(PlanEdit, AGridChangeIsUndoneWithItsPlan) {
  PlanEdit p = Sample();
  prepwin::GridChoice pickup;
  pickup.pickupBeats = 1;
  prep::BarGrid bars;
  bars.firstBar = 480;
  ASSERT_TRUE(p.ChangeGrid(pickup, bars, {{1, kA, "", ""}}, 31));
  EXPECT_EQ(p.measures(), 31);
  EXPECT_EQ(p.bars().firstBar, 480u);
  ASSERT_TRUE(p.Undo());
  EXPECT_EQ(p.grid(), prepwin::GridChoice{});
  EXPECT_EQ(p.bars().firstBar, 0u);
  EXPECT_EQ(p.measures(), 32);
  EXPECT_EQ(p.Text(), "1:intro,5:A,13:fill,14:B");
  ASSERT_TRUE(p.Redo());
  EXPECT_EQ(p.grid().pickupBeats, 1);
}

// SetText takes spaces, newlines and any case in the names, and writes the plan back in the usual
// form.
TEST(PlanEdit, TextTakesWhatVolbrenPrepareTakes) {
  PlanEdit p = Sample();
  std::string error;
  ASSERT_EQ(p.SetText(" 1:Intro, 5:a\n13:FILL,20:ending", error), 0) << error;
  EXPECT_EQ(p.Text(), "1:intro,5:A,13:fill,20:ending");
  // Blocks typed as they stood keep their reasons; a new one says it was typed.
  EXPECT_EQ(p.entries()[1].why, "returns");
  EXPECT_EQ(p.entries()[3].edit, "typed in the plan text");

  // Refused texts leave the plan alone and give the parser's own reason.
  for (const char* bad : {"5:X", "5", "0:A", "1:A,1:B"}) {
    std::vector<prep::PlanEntry> parsed;
    std::string expected;
    ASSERT_NE(prep::ParsePlan(bad, parsed, expected), 0) << bad;
    EXPECT_EQ(p.SetText(bad, error), 1) << bad;
    EXPECT_EQ(error, expected) << bad;
    EXPECT_EQ(p.Text(), "1:intro,5:A,13:fill,20:ending") << bad;
  }
  // A blank text is accepted and empties the plan, as one more step that Undo takes back.
  ASSERT_EQ(p.SetText("  ", error), 0);
  EXPECT_TRUE(p.empty());
  EXPECT_TRUE(p.Undo());
  EXPECT_EQ(p.Text(), "1:intro,5:A,13:fill,20:ending");
}

}  // namespace
