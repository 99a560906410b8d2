// The plan suggested from a song's own structure: songs built here with a
// known structure get their sections at the exact measures and the same
// letter where the same music returns; songs without a clear structure get
// the plain plan.
#include <gtest/gtest.h>

#include "prepare/SmfParser.h"
#include "prepare/structure/PlanText.h"
#include "prepare/structure/SuggestPlan.h"
#include "tests/prepare/StructuredSongs.h"

namespace {

prep::Suggestion Suggest(const StructuredSong& song) {
  prep::MidiSong parsed;
  std::string error;
  EXPECT_EQ(prep::ParseSmf(song.bytes, parsed, error), 0) << error;
  return prep::SuggestPlan(parsed, prep::FindBarGrid(parsed));
}

std::string Explain(const prep::Suggestion& s) {
  std::string out;
  for (const std::string& line : prep::SuggestionTable(s)) out += "\n  " + line;
  return out;
}

TEST(SuggestPlan, FindsTheSectionsOfStructuredSongs) {
  for (const StructuredCase& c : StructuredCases()) {
    const StructuredSong song =
        MakeStructuredSong(c.layout, c.numerator, c.denominator, 1, c.drums);
    const prep::Suggestion s = Suggest(song);
    EXPECT_FALSE(s.plain) << c.layout;
    EXPECT_EQ(prep::SectionsText(s), song.plan)
        << c.layout << " in " << c.numerator << "/" << c.denominator << Explain(s);
  }
}

// One band through the whole song, played with loose timing: sections differ
// in chords, added parts, groove and rhythm but share piano and bass.
TEST(SuggestPlan, FindsTheSectionsOfSongsPlayedByOneBand) {
  const StructuredCase cases[] = {
      {"intro:4,A:8+fill,B:8,A:8+fill,B:8,ending:4", 4, 4, true},
      {"intro:4,A:8+fill,B:8,break:1,A:8,B:8,ending:4", 4, 4, true},
      {"intro:8,A:8+fill,B:16+fill,A:8,B:16,C:4,A:8,ending:4", 4, 4, true},
      {"intro:4,A:4+fill,A:4,B:8,A:4+fill,A:4,B:8,ending:4", 4, 4, true},
      {"intro:4,A:8,B:8+fill,C:8,A:8,B:8,D:8,A:8,ending:4", 3, 4, true},
      {"intro:4,A:8+fill,B:8,A:8+fill,B:8,ending:4", 6, 8, true},
      {"intro:4,A:8+fill,B:8,A:8+build,B:8,C:8,A:8+build,ending:4", 4, 4, true},
      {"intro:4,A:8+turn,B:8,A:8+turn,B:8,ending:4", 4, 4, true},
      {"intro:4,A:8+stop,B:8,A:8,B:8+stop,A:8,ending:4", 4, 4, true},
      {"intro:4,A:8+stop,B:8,A:8+stop,B:8,ending:4", 3, 4, true},
      {"intro:2,A:4,B:6,A:4,B:6,ending:2", 4, 4, true},
  };
  for (const StructuredCase& c : cases)
    for (unsigned seed : {1u, 2u}) {
      const StructuredSong song = MakeBandSong(c.layout, c.numerator, c.denominator, seed);
      const prep::Suggestion s = Suggest(song);
      EXPECT_EQ(prep::SectionsText(s), song.plan)
          << c.layout << " in " << c.numerator << "/" << c.denominator << " seed " << seed
          << Explain(s);
    }
}

TEST(SuggestPlan, FallsBackToThePlainPlanWithoutAClearStructure) {
  for (const StructuredSong& song :
       {MakeThroughComposed(40), MakeThroughComposed(33, 5), MakeOneLoop(32), MakeOneLoop(6)}) {
    const prep::Suggestion s = Suggest(song);
    EXPECT_TRUE(s.plain) << song.layout << Explain(s);
    const std::string plain =
        song.measures >= 8 ? "1:A," + std::to_string(song.measures - 3) + ":ending" : "1:A";
    EXPECT_EQ(prep::SectionsText(s), plain) << song.layout << " " << song.measures << Explain(s);
  }
}

TEST(SuggestPlan, ReasonsAndTheSectionsFileReadBackAsThePlan) {
  // Each row's reason, as the table shows it: measures, section, why.
  const struct {
    const char* layout;
    const char* row;
    const char* why;
  } cases[] = {
      {"intro:4,A:8+fill,B:8,break:1,A:8,B:8,ending:4", "1-4 ", "distinct, never repeated"},
      {"intro:4,A:8+fill,B:8,break:1,A:8,B:8,ending:4", "5-11 ", "returns at 22"},
      {"intro:4,A:8+fill,B:8,break:1,A:8,B:8,ending:4", "12 ", "drum fill"},
      {"intro:4,A:8+fill,B:8,break:1,A:8,B:8,ending:4", "21 ", "a stop in every part"},
      {"intro:4,A:8+fill,B:8,break:1,A:8,B:8,ending:4", "38-41 ", "closes the song"},
      {"intro:4,A:8+fill,B:8,silence:1,A:8,B:8,ending:4", "21 ", "silence"},
      {"intro:2,A:8,B:8,A:8+swap,B:8,ending:2", "3-10 ", "returns at 19"},
      {"A:8,B:8,A:8,B:8,C:8,A:8", "45-48 ", "last phrase"},
  };
  for (const auto& c : cases) {
    const prep::Suggestion s = Suggest(MakeStructuredSong(c.layout));
    std::string row = "no row " + std::string(c.row);
    for (const std::string& line : prep::SuggestionTable(s))
      if (line.rfind(c.row, 0) == 0) row = line;
    EXPECT_NE(row.find(c.why), std::string::npos) << c.layout << ": " << row << Explain(s);
    std::vector<prep::PlanEntry> plan;
    std::string error;
    ASSERT_EQ(prep::ParsePlan(prep::SectionsFileText(s, "song.mid"), plan, error), 0) << error;
    const std::vector<prep::PlanEntry> want = s.Plan();
    ASSERT_EQ(plan.size(), want.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
      EXPECT_EQ(plan[i].measure, want[i].measure);
      EXPECT_EQ(plan[i].key, want[i].key);
    }
  }
}

TEST(SuggestPlan, CountsMeasuresOnTheGivenBarGrid) {
  // The same song one beat late: on a grid that starts one beat in, the
  // sections fall where they were.
  const StructuredSong song = MakeStructuredSong("intro:4,A:8,B:8,A:8,B:8,ending:4");
  prep::MidiSong parsed;
  std::string error;
  ASSERT_EQ(prep::ParseSmf(song.bytes, parsed, error), 0) << error;
  for (prep::MidiTrack& t : parsed.tracks)
    for (prep::MidiEvent& e : t.events)
      if (e.isChannel()) e.tick += 480;
  EXPECT_EQ(prep::SectionsText(prep::SuggestPlan(parsed, prep::FindBarGrid(parsed, 1))), song.plan);
  // On the grid from tick 0 every measure mixes two.
  EXPECT_NE(prep::SectionsText(prep::SuggestPlan(parsed, prep::FindBarGrid(parsed))), song.plan);
}

TEST(SuggestPlan, FollowsAMeterChangeOnTheGrid) {
  // A measure of 2/4 rest before B: the grid counts it as a measure of its
  // own, and the measures after it begin half a 4/4 measure later.
  const StructuredSong song = MakeStructuredSong("intro:4,A:8,B:8,A:8,B:8,ending:4");
  prep::MidiSong parsed;
  std::string error;
  ASSERT_EQ(prep::ParseSmf(song.bytes, parsed, error), 0) << error;
  const uint64_t at = 12 * 1920;
  for (prep::MidiTrack& t : parsed.tracks)
    for (prep::MidiEvent& e : t.events)
      if (e.isChannel() && e.tick >= at) e.tick += 960;
  prep::BarGrid grid = prep::FindBarGrid(parsed);
  grid.changes.push_back({13, at, prep::Meter{2, 2}, 960});
  grid.changes.push_back({14, at + 960, prep::Meter{4, 2}, 1920});
  EXPECT_EQ(prep::SectionsText(prep::SuggestPlan(parsed, grid)),
            "1:intro,5:A,13:break,14:B,22:A,30:B,38:ending");
}

}  // namespace
