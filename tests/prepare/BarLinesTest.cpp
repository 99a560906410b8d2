// Bar lines from the music on songs built here: a band whose chords and bass
// change on the downbeats, with what the file's time signature and first
// note would get wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "prepare/SmfParser.h"
#include "prepare/structure/BarLines.h"
#include "tests/prepare/PrepareFixtures.h"

namespace {

constexpr uint16_t kQuarter = 96;

struct Hit {
  uint32_t tick;
  uint8_t status, key, velocity;
};

// The hits as one track of a format 1 file, the time signature first.
Bytes SongOf(std::vector<Hit> hits, uint8_t nn, uint8_t dd) {
  std::stable_sort(hits.begin(), hits.end(),
                   [](const Hit& a, const Hit& b) { return a.tick < b.tick; });
  Bytes events{0x00, 0xFF, 0x58, 0x04, nn, dd, 24, 8};
  uint32_t at = 0;
  for (const Hit& h : hits) {
    smf::PutVarLen(events, h.tick - at);
    at = h.tick;
    events.insert(events.end(), {h.status, h.key, h.velocity});
  }
  return Cat({Header(1, 1, kQuarter), Track(Cat({events, kEot}))});
}

void Note(std::vector<Hit>& hits, int channel, uint32_t at, uint32_t length, int key,
          int velocity) {
  hits.push_back({at, static_cast<uint8_t>(0x90 + channel - 1), static_cast<uint8_t>(key),
                  static_cast<uint8_t>(velocity)});
  hits.push_back(
      {at + length - 1, static_cast<uint8_t>(0x80 + channel - 1), static_cast<uint8_t>(key), 64});
}

// `bars` measures of `beats` quarters from tick `from`: a bass note and a
// new chord on each downbeat (C, F, G, A minor), the chord struck again on
// the other beats, a melody in quarter notes and, with `drums`, the kick on
// the downbeat and a hi-hat on every beat.
void Band(std::vector<Hit>& hits, uint32_t from, int bars, int beats, bool drums) {
  const int roots[] = {0, 5, 7, 9};
  for (int b = 0; b < bars; ++b) {
    const uint32_t bar = from + static_cast<uint32_t>(b * beats) * kQuarter;
    const int root = roots[b % 4];
    Note(hits, 2, bar, static_cast<uint32_t>(beats) * kQuarter, 36 + root, 100);
    for (int beat = 0; beat < beats; ++beat) {
      const uint32_t t = bar + static_cast<uint32_t>(beat) * kQuarter;
      for (int k : {0, 4, 7}) Note(hits, 3, t, kQuarter, 60 + (root + k) % 12, beat == 0 ? 90 : 60);
      Note(hits, 1, t, kQuarter, 72 + (beat * 2 + b) % 5, 80);
      if (drums) Note(hits, 10, t, 10, beat == 0 ? 36 : 42, beat == 0 ? 110 : 70);
    }
  }
}

prep::BarLines Find(const Bytes& bytes) {
  prep::MidiSong song;
  std::string error;
  EXPECT_EQ(prep::ParseSmf(bytes, song, error), 0) << error;
  return prep::FindBarLines(song);
}

TEST(BarLines, FindsMeasureOneAndTheMeterWhereTheFileMisleads) {
  struct Case {
    const char* what;
    Bytes song;
    uint64_t firstBar;
    const char* meter;
    bool fileAgrees;
  };
  std::vector<Hit> plain, pickup, waltz, quarters, silent, noDrums;
  Band(plain, 0, 16, 4, true);
  // A melody pickup of one beat from tick 0; the band comes in on beat 2.
  Note(pickup, 1, 0, kQuarter, 67, 90);
  Band(pickup, kQuarter, 16, 4, true);
  Band(waltz, 0, 16, 3, true);
  Band(quarters, 0, 16, 4, true);
  Band(silent, 2 * kQuarter, 16, 4, true);
  Note(noDrums, 1, 0, 2 * kQuarter, 67, 90);  // a half-note pickup, then a band without drums
  Band(noDrums, 2 * kQuarter, 16, 4, false);
  const Case cases[] = {
      {"4/4 on its bar lines", SongOf(plain, 4, 2), 0, "4/4", true},
      {"a pickup of one beat played from tick 0", SongOf(pickup, 4, 2), kQuarter, "4/4", false},
      {"a sequencer's 4/4 over a waltz", SongOf(waltz, 4, 2), 0, "3/4", false},
      {"1/4 written for a 4/4 song", SongOf(quarters, 1, 2), 0, "4/4", false},
      {"two beats of silence first", SongOf(silent, 4, 2), 2 * kQuarter, "4/4", false},
      {"a half-note pickup before a band without drums", SongOf(noDrums, 4, 2), 2 * kQuarter, "4/4",
       false},
  };
  for (const Case& c : cases) {
    const prep::BarLines f = Find(c.song);
    EXPECT_TRUE(f.sure) << c.what << ": " << prep::BarLinesLine(f);
    EXPECT_EQ(f.firstBar, c.firstBar) << c.what << ": " << prep::BarLinesLine(f);
    EXPECT_EQ(f.meter.text(), c.meter) << c.what;
    EXPECT_EQ(f.fileAgrees, c.fileAgrees) << c.what;
  }
}

TEST(BarLines, WeakEvidenceKeepsTheFilesGridAndSaysSo) {
  // One note again and again: no beat stands out from another.
  std::vector<Hit> drone;
  for (uint32_t t = kQuarter; t < 64 * kQuarter; t += kQuarter) Note(drone, 1, t, kQuarter, 60, 80);
  const Bytes bytes = SongOf(drone, 4, 2);
  prep::MidiSong song;
  std::string error;
  ASSERT_EQ(prep::ParseSmf(bytes, song, error), 0) << error;
  const prep::BarLines f = prep::FindBarLines(song);
  EXPECT_FALSE(f.sure);
  EXPECT_TRUE(prep::BarLinesLine(f).starts_with("bar lines from the music: the evidence is weak ("))
      << prep::BarLinesLine(f);
  EXPECT_TRUE(prep::BarLinesLine(f).ends_with("); the file's bar lines are kept"));
  const prep::BarGrid grid = prep::GridFromMusic(song, f);
  EXPECT_EQ(grid.firstBar, 0u);
  EXPECT_EQ(grid.meter.text(), "4/4");
}

TEST(BarLines, TheFindingMovesTheGridAndNamesTheAdvice) {
  std::vector<Hit> pickup;
  Note(pickup, 1, 0, kQuarter, 67, 90);
  Band(pickup, kQuarter, 16, 3, true);
  prep::MidiSong song;
  std::string error;
  ASSERT_EQ(prep::ParseSmf(SongOf(pickup, 4, 2), song, error), 0) << error;
  const prep::BarLines f = prep::FindBarLines(song);
  const prep::BarGrid grid = prep::GridFromMusic(song, f);
  EXPECT_EQ(grid.firstBar, kQuarter);
  EXPECT_EQ(grid.meter.text(), "3/4");
  EXPECT_EQ(grid.MeasureOf(kQuarter + 3 * kQuarter), 2);
  const std::string line = prep::BarLinesLine(f);
  EXPECT_TRUE(line.starts_with("bar lines from the music: measure 1 begins at tick 96, in 3/4 ("))
      << line;
  EXPECT_TRUE(
      line.ends_with("; the notes before it are a pickup; --pickup 1; the file writes 4/4: "
                     "--meter 3/4 (or --pickup auto takes it)"))
      << line;
}

}  // namespace
