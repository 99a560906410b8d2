// Channel 10 as markers or drums, and one count of measures for --info and
// the plan: songs built from a few events at absolute ticks.
#include <gtest/gtest.h>

#include <algorithm>

#include "prepare/ChannelTen.h"
#include "prepare/PrepareSong.h"
#include "prepare/SongInfo.h"
#include "tests/prepare/PrepareFixtures.h"

namespace {

// Tests that channel 10 is judged empty, drums or markers with a stated reason, that a prepare
// with a plan drops channel 10 and reports which kind it was, and that --info and the prepare
// count the same measures. Each song is a list of events at absolute ticks, sorted and written as
// one delta-timed track after a 4/4 time signature at Division 96. Four measures of piano sit
// under every channel 10 case, so the song always has notes and a known length.
struct Ev {
  uint32_t tick;
  uint8_t status, d1, d2;
};

// A format 1 song of one track, Division 96, 4/4, from events at absolute
// ticks.
Bytes SongOf(std::vector<Ev> events) {
  // Deltas need ascending ticks; the stable sort keeps events of one tick in the order given, so a
  // hit's note-on stays ahead of anything added after it.
  std::stable_sort(events.begin(), events.end(),
                   [](const Ev& a, const Ev& b) { return a.tick < b.tick; });
  Bytes t = {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08};
  uint32_t at = 0;
  for (const Ev& e : events) {
    // The sort makes e.tick never less than at, so the unsigned delta cannot wrap.
    smf::PutVarLen(t, e.tick - at);
    at = e.tick;
    t.insert(t.end(), {e.status, e.d1, e.d2});
  }
  return Cat({Header(1, 1, 96), Track(Cat({t, kEot}))});
}

// A piano note on channel 1 at the start of each of `measures` measures.
std::vector<Ev> Piano(int measures) {
  std::vector<Ev> out;
  for (int m = 0; m < measures; ++m) {
    // A 4/4 measure at 96 ticks a quarter is 384 ticks, so measure m starts at m * 384 and its
    // quarter note ends at m * 384 + 96.
    out.push_back({static_cast<uint32_t>(m * 384), 0x90, 60, 64});
    out.push_back({static_cast<uint32_t>(m * 384 + 96), 0x80, 60, 64});
  }
  return out;
}

std::vector<Ev> With(std::vector<Ev> a, const std::vector<Ev>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A hit of `key` on channel 10 at `tick`, with its note-off as a note-on of
// velocity 0 a sixteenth later, as drum tracks write it.
std::vector<Ev> Hit(uint32_t tick, uint8_t key) {
  // Status 0x99 is a note-on on channel 10; 24 ticks is a sixteenth at 96 a quarter.
  return {{tick, 0x99, key, 100}, {tick + 24, 0x99, key, 0}};
}

TEST(ChannelTen, TellsMarkersFromDrums) {
  std::vector<Ev> tambourine, bongos;
  // Sixteen quarter-note hits span the four piano measures on one key.
  for (uint32_t beat = 0; beat < 16; ++beat) tambourine = With(tambourine, Hit(beat * 96, 54));
  for (uint32_t eighth = 0; eighth < 32; ++eighth)
    bongos = With(bongos, Hit(eighth * 48, eighth % 2 ? 61 : 60));
  // One event on each of the four bar lines, 0, 384, 768 and 1152; two of them are note-ons of
  // velocity 0.
  const std::vector<Ev> plan = {{0, 0x99, 56, 0},   {384, 0x99, 57, 100},  {408, 0x89, 57, 64},
                                {768, 0x99, 62, 0}, {1152, 0x99, 61, 100}, {1176, 0x89, 61, 64}};
  struct Case {
    const char* what;
    std::vector<Ev> channelTen;
    prep::ChannelTen::Kind kind;
    const char* why;
  };
  const Case cases[] = {
      {"nothing on channel 10", {}, prep::ChannelTen::kEmpty, ""},
      {"a tambourine alone", tambourine, prep::ChannelTen::kDrums,
       "key 54 alone: one instrument, no section plan"},
      {"ride and cowbell on marker keys", With(Hit(0, 51), Hit(384, 56)), prep::ChannelTen::kDrums,
       "keys 51, 56 only: no intro, main, fill or break marker"},
      {"a plan", plan, prep::ChannelTen::kMarkers,
       "marker keys only, 1.0 a measure, at most 1 in one, 100% on bar lines"},
      {"a plan of one section",
       {{0, 0x99, 57, 100}, {24, 0x89, 57, 64}},
       prep::ChannelTen::kMarkers,
       "marker keys only, 1.0 a measure, at most 1 in one, 100% on bar lines"},
      {"a plan with a few drum hits", With(plan, With(Hit(192, 36), Hit(960, 38))),
       prep::ChannelTen::kDrums, "keys 36, 38 are no marker keys (51 to 62)"},
      {"bongos, all on marker keys", bongos, prep::ChannelTen::kDrums,
       "marker keys only, but too many or off the bar lines: 16.0 a measure, at most 16 in one, "
       "6% on bar lines"},
  };
  for (const Case& c : cases) {
    prep::MidiSong song;
    std::string error;
    ASSERT_EQ(prep::ParseSmf(SongOf(With(Piano(4), c.channelTen)), song, error), 0) << error;
    // 384 is one 4/4 measure at this Division.
    const prep::ChannelTen ten = prep::JudgeChannelTen(song, prep::BuildTimeline(song), 384);
    EXPECT_EQ(ten.kind, c.kind) << c.what;
    EXPECT_EQ(ten.why, c.why) << c.what;

    // A prepare with a plan drops channel 10 either way and says which it was.
    prep::PrepareOptions options;
    ASSERT_EQ(prep::ParsePlan("1:A", options.plan, error), 0);
    std::vector<uint8_t> out;
    prep::PrepareReport rep;
    ASSERT_EQ(prep::PrepareSong(song, options, out, rep, error), 0) << c.what << ": " << error;
    // Each kind is counted apart, so their sum shows whether anything was dropped and oldMarkers
    // alone shows that markers were recognized.
    const long dropped = rep.oldMarkers + rep.drumNotes;
    EXPECT_EQ(dropped > 0, c.kind != prep::ChannelTen::kEmpty) << c.what;
    EXPECT_EQ(rep.oldMarkers > 0, c.kind == prep::ChannelTen::kMarkers) << c.what;
    if (c.kind != prep::ChannelTen::kEmpty) {
      EXPECT_NE(rep.channelTen.find(c.why), std::string::npos) << rep.channelTen;
    }
  }
}

// The number in --info's measures line.
std::string InfoMeasures(const Bytes& bytes) {
  std::vector<std::string> lines;
  std::string error;
  EXPECT_EQ(prep::SongInfo(bytes, lines, error), 0) << error;
  // The count is the first word of the third line; fewer than three lines give an empty string,
  // which fails the comparison.
  return lines.size() > 2 ? lines[2].substr(0, lines[2].find(' ')) : "";
}

TEST(ChannelTen, InfoAndPlanCountTheSameMeasures) {
  struct Case {
    const char* what;
    std::vector<Ev> events;
    int measures;       // what the plan accepts; 0: refused
    const char* error;  // the plan's refusal
  };
  std::vector<Ev> drums;
  // 64 beats of kick fill 16 measures with nothing else, so dropping channel 10 leaves nothing to
  // play.
  for (uint32_t beat = 0; beat < 64; ++beat) drums = With(drums, Hit(beat * 96, 36));
  // With Piano(2) the music reaches tick 768; a note ending at 1152 or one held to 1000 makes 3
  // measures, since an end exactly on a bar line opens no fourth, while a controller at 2000
  // leaves the count at 2.
  const Case cases[] = {
      {"the last note-off on a bar line",
       With(Piano(2), {{768, 0x90, 62, 64}, {1152, 0x80, 62, 64}}), 3, ""},
      {"a note held over the bar line", With(Piano(2), {{1000, 0x80, 60, 0}}), 3, ""},
      {"the last note-on on a bar line", With(Piano(2), {{768, 0x90, 62, 64}}), 3, ""},
      {"a controller after the music", With(Piano(2), {{2000, 0xB0, 7, 100}}), 2, ""},
      {"drums only", drums, 0,
       "nothing is left to play once channel 10's 64 drum notes are dropped: keep them with "
       "--drums-to N"},
  };
  for (const Case& c : cases) {
    const Bytes bytes = SongOf(c.events);
    prep::MidiSong song;
    std::string error;
    ASSERT_EQ(prep::ParseSmf(bytes, song, error), 0) << error;
    std::vector<uint8_t> out;
    prep::PrepareReport rep;
    // Default options carry no plan and no --drums-to, so channel 10 is dropped.
    const int rc = prep::PrepareSong(song, {}, out, rep, error);
    EXPECT_EQ(InfoMeasures(bytes), std::to_string(c.measures)) << c.what;
    // A refused song still gets a measures line from --info, which must read 0.
    if (c.measures == 0) {
      EXPECT_EQ(rc, 1) << c.what;
      EXPECT_EQ(error, c.error) << c.what;
      continue;
    }
    ASSERT_EQ(rc, 0) << c.what << ": " << error;
    EXPECT_EQ(rep.measures, c.measures) << c.what;
  }
}

}  // namespace
