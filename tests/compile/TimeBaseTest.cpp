/*
 * Tests the time base the compiler takes from the song's first tempo, division and time signature.
 * It covers single-precision milliseconds per quarter, tick and clock, the note-off lead and the
 * measure length, and the conversion of ticks, clocks, measures and the song's end to
 * milliseconds, with saturation and the rejection of untimed songs. Song builds just the facts the
 * time base reads.
 */
#include <gtest/gtest.h>

#include <limits>

#include "compile/CompilerState.h"
#include "compile/TimeBase.h"
#include "import/SongFacts.h"
#include "tests/compile/CompileFixture.h"

namespace {

SongFacts Song(int32_t tempoUs, uint32_t division, uint32_t noteDen = 4) {
  SongFacts s;
  s.TempoUs = tempoUs;
  s.Division = division;
  s.SoNoteDen = noteDen;
  return s;
}

TEST(TimeBase, SinglePrecisionValuesOfTheFirstTempo) {
  CompilerState cs;
  ComputeTimeBase(Song(500000, 480), cs);
  EXPECT_EQ(cs.MsPerQuarter, 500.0f);
  EXPECT_EQ(cs.MsPerTick, static_cast<float>(500.0 / 480.0));
  EXPECT_EQ(cs.MsPerClock, static_cast<float>(500000.0 / 24000.0));
  EXPECT_EQ(cs.NoteOffLead, 1);
  EXPECT_EQ(cs.MeasureTicks, 1920);
}

// The lead is the milliseconds per tick truncated, but at least one: 1000000/96 is 10.4 ms per
// tick, giving 10, and 250000/960 is 0.26, giving 1.
TEST(TimeBase, NoteOffLeadIsTruncatedAndAtLeastOne) {
  struct Case {
    int32_t tempoUs;
    uint32_t division;
    int32_t lead;
  };
  for (const Case& c :
       {Case{250000, 960, 1}, Case{1000000, 96, 10}, Case{600000, 100, 6}, Case{500000, 480, 1}}) {
    CompilerState cs;
    ComputeTimeBase(Song(c.tempoUs, c.division), cs);
    EXPECT_EQ(cs.NoteOffLead, c.lead) << c.tempoUs << "/" << c.division;
  }
}

TEST(TimeBase, TickToMillisecondsTruncatesEachProduct) {
  CompilerState cs;
  ComputeTimeBase(Song(500000, 480), cs);
  struct Case {
    int32_t tick, ms;
  };
  // 480 ticks are 499.99998 ms in single precision: 499, not 500.
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{480, 499}, Case{1920, 2000}, Case{2000, 2083},
                        Case{3839, 3998}, Case{999999, 1041665}}) {
    EXPECT_EQ(LineTimeMs(cs, c.tick), c.ms) << c.tick;
  }
}

TEST(TimeBase, ThreeFourMeasuresUseTheirOwnLength) {
  CompilerState cs;
  // 600 ms per quarter over 96 ticks is 6.25 ms per tick. 300 ticks are one 288-tick measure (1800
  // ms) plus 12 × 6.25 = 75 ms.
  ComputeTimeBase(Song(600000, 96, 3), cs);  // 6.25 ms per tick, 288 ticks a measure
  EXPECT_EQ(LineTimeMs(cs, 288), 1800);
  EXPECT_EQ(LineTimeMs(cs, 300), 1875);
}

TEST(TimeBase, VeryLongSongSaturatesInsteadOfWrapping) {
  CompilerState cs;
  // 999999 quarters of 16777215 us are about 1.7e10 ms, far past the int32 range.
  ComputeTimeBase(Song(16777215, 1), cs);  // slowest tempo, one tick per quarter
  EXPECT_EQ(LineTimeMs(cs, 999999), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(EndTimeMs(cs, std::numeric_limits<int32_t>::max()),
            std::numeric_limits<int32_t>::max());
}

TEST(TimeBase, SongWithoutTempoDivisionOrMeasureCannotBeTimed) {
  EXPECT_TRUE(SongCanBeTimed(Song(500000, 480)));
  EXPECT_FALSE(SongCanBeTimed(Song(0, 480)));
  EXPECT_FALSE(SongCanBeTimed(Song(500000, 0)));
  EXPECT_FALSE(SongCanBeTimed(Song(500000, 480, 0)));
  EXPECT_FALSE(SongCanBeTimed(Song(-5, 480)));
}

TEST(TimeBase, ClockAndMeasureTimes) {
  CompilerState cs;
  ComputeTimeBase(Song(500000, 480), cs);
  // A clock is 20.833 ms: clock 2 is 41.67 ms, truncated to 41. EndTimeMs(60000) lands on clock
  // 4224, 28 s later.
  EXPECT_EQ(ClockTimeMs(cs, 1), 20);
  EXPECT_EQ(ClockTimeMs(cs, 2), 41);
  EXPECT_EQ(ClockTimeMs(cs, 4224), 88000);
  EXPECT_EQ(ClockTimeMs(cs, 4226), 88041);
  EXPECT_EQ(MeasureTimeMs(cs, 2), 4000);
  EXPECT_EQ(EndTimeMs(cs, 60000), 88000);
}

// The command's own use of the time base.
TEST_F(CompileTest, MsPerTickIsSharedWithTheSongFacts) {
  // MsPerTick is zeroed first, so the check shows that Queue itself writes the value back into the
  // song facts.
  state.song.MsPerTick = 0.0f;
  Queue();
  EXPECT_EQ(state.song.MsPerTick, static_cast<float>(500.0 / 480.0));
}

}  // namespace
