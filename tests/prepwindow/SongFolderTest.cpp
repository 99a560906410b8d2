// The plan file kept in a song folder: what volbren-prepare reads of it and
// what the window restores from it.
#include <gtest/gtest.h>

#include "prepare/SectionPlan.h"
#include "prepare/window/model/SongFolder.h"

namespace {

// FolderPlanText writes a text that ParsePlan reads as a plain sections list, with a command line
// to prepare again. The meter's second value is a power of two, as in a MIDI time signature: {3,
// 2} is written as --meter 3/4. The song path is single-quoted, its apostrophe written as '\''.
TEST(SongFolder, PlanFileRoundTripsAndIsASectionsFile) {
  prepwin::FolderPlan plan;
  plan.song = "/home/me/midi/it's here.mid";
  plan.grid.pickupBeats = 1.5;
  plan.grid.meter = prep::Meter{3, 2};
  plan.plan = {{1, 53, "a distinct opening", ""},
               {5, 57, "music that returns", "moved by hand from measure 4"},
               {9, 61, "", "set by hand"},
               {10, 58, "", ""}};
  const std::string text = prepwin::FolderPlanText(plan);

  std::vector<prep::PlanEntry> entries;
  std::string error;
  ASSERT_EQ(prep::ParsePlan(text, entries, error), 0) << error << "\n" << text;
  EXPECT_EQ(entries.size(), 4u);
  EXPECT_NE(text.find("volbren-prepare --pickup 1.5 --meter 3/4 --sections-file sections.txt "
                      "'/home/me/midi/it'\\''s here.mid'\n"),
            std::string::npos)
      << text;

  prepwin::FolderPlan back;
  ASSERT_EQ(prepwin::ParseFolderPlan(text, back, error), 0) << error;
  EXPECT_EQ(back.song, plan.song);
  EXPECT_EQ(back.grid, plan.grid);
  ASSERT_EQ(back.plan.size(), 4u);
  EXPECT_EQ(back.plan[0].why, "a distinct opening");
  // On reading back, an entry's edit note and reason join into its reason, the note first and "; "
  // between.
  EXPECT_EQ(back.plan[1].why, "moved by hand from measure 4; music that returns");
  EXPECT_EQ(back.plan[3].why, "");
  EXPECT_EQ(back.plan[3].key, 58);
}

// A plan of no entries with the default grid still round-trips; a text with no "# song:" line is
// refused, and a bad plan line gives ParsePlan's own error.
TEST(SongFolder, EmptyAndBrokenPlanFiles) {
  prepwin::FolderPlan plan;
  plan.song = "/songs/a.mid";
  std::string error;
  prepwin::FolderPlan back;
  ASSERT_EQ(prepwin::ParseFolderPlan(prepwin::FolderPlanText(plan), back, error), 0) << error;
  EXPECT_TRUE(back.plan.empty());
  EXPECT_EQ(back.grid, prepwin::GridChoice{});

  EXPECT_EQ(prepwin::ParseFolderPlan("1:A\n", back, error), 1);
  EXPECT_EQ(error, "it names no song (no \"# song:\" line)");
  std::vector<prep::PlanEntry> entries;
  std::string expected;
  ASSERT_NE(prep::ParsePlan("1:A\n5:Q\n", entries, expected), 0);
  EXPECT_EQ(prepwin::ParseFolderPlan("# song: /a.mid\n1:A\n5:Q\n", back, error), 1);
  EXPECT_EQ(error, expected);
}

}  // namespace
