// From a song's bytes to the bytes of a prepared song, read back as Load
// reads them: meters, channel 10, track merging, long songs, the plan's
// checks and the file's safety.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "import/ReadSong.h"
#include "prepare/PrepareFile.h"
#include "prepare/PrepareSong.h"
#include "prepare/SongTimeline.h"
#include "tests/prepare/PrepareFixtures.h"

namespace {

using prep::PrepareOptions;

// Collects one run's results. rc stays -1 when the input does not parse, with the parser's message
// in error. Otherwise rc holds PrepareSong's return, and out, read, facts and lines are filled
// only when that return is 0.
struct Prepared {
  int rc = -1;
  std::string error;
  prep::PrepareReport rep;
  Bytes out;
  SongRead read;
  SongFacts facts;
  std::vector<std::string> lines;  // what Load lists
};

// Goes from bytes to what Load would show: parse, prepare, read the output back with ReadSong, and
// list its lines. Each early return leaves the later fields empty, so callers check rc or error
// before using them.
Prepared Prepare(const Bytes& in, const PrepareOptions& options = {}) {
  Prepared p;
  prep::MidiSong song;
  // Parse and prepare failures both leave their message in p.error, so a test can compare p.error
  // against either kind of refusal.
  if (prep::ParseSmf(in, song, p.error) != 0) return p;
  p.rc = prep::PrepareSong(song, options, p.out, p.rep, p.error);
  if (p.rc != 0) return p;
  EventList list;
  p.read = ReadSong(p.out, p.facts, list);
  for (int i = 0; i < list.count(); ++i) p.lines.emplace_back(list.line(i));
  std::string error;
  // Every successful prepare is also checked against its own report. A read-back mismatch fails
  // the calling test without stopping it, and p is still returned.
  EXPECT_EQ(prep::CheckReadBack(p.out, p.rep, error), 0) << error;
  return p;
}

// Returns options carrying only the plan. A plan that fails to parse fails the calling test but
// still returns whatever ParsePlan left in o.plan.
PrepareOptions Plan(const char* text) {
  PrepareOptions o;
  std::string error;
  EXPECT_EQ(prep::ParsePlan(text, o.plan, error), 0) << error;
  return o;
}

// The delta is a single byte, so it must stay under 0x80 to be a valid variable-length quantity.
// dd is the power of two of the denominator, so 2 gives quarters and 3 gives eighths.
Bytes TimeSig(uint8_t nn, uint8_t dd, uint8_t cc = 24, uint8_t bb = 8, uint8_t delta = 0) {
  return {delta, 0xFF, 0x58, 0x04, nn, dd, cc, bb};
}

// In a 20-character line such as "000384:3:058;100;10;", characters 17 and 18 are the channel. It
// must therefore be passed with two digits, as "10" or "11".
std::vector<std::string> LinesOnChannel(const Prepared& p, const char* channel) {
  std::vector<std::string> out;
  for (const std::string& l : p.lines)
    if (l.substr(17, 2) == channel) out.push_back(l);
  return out;
}

TEST(PrepareSong, CountsOneMeterOrRefusesNamingIt) {
  const Bytes notes = {0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x80, 0x3C, 0x40};
  struct Case {
    const char* what;
    Bytes conductor;
    const char* meter;  // --meter, or empty
    const char* error;  // empty: prepares
    // This is the measure length in quarters: 6/8 gives 3, since 288 ticks are three quarters at
    // 96. The loop checks MesuLen as this times 96. It is 0 and unused for refused cases.
    uint32_t soNoteDen;
  };
  // In the change cases, 0x8C 0x00 is a delta of 1536 ticks, four 4/4 measures of 384, so 3/4
  // begins at measure 5.
  const Case cases[] = {
      {"no time signature", {}, "", "", 4},
      {"4/4 with unusual metronome bytes", TimeSig(4, 2, 7, 0xA1), "", "", 4},
      {"6/8", TimeSig(6, 3, 36, 8), "", "", 3},
      {"2/4", TimeSig(2, 2), "", "", 2},
      {"5/4", TimeSig(5, 2), "",
       "the song is in 5/4: no meter Volbren writes (2/4, 3/4, 4/4, 6/8) fills its measures; "
       "--meter N/D writes it in another meter, without the song's bar lines",
       0},
      {"4/4 then 3/4 after four measures (96 ticks a quarter)",
       Cat({TimeSig(4, 2), {0x8C, 0x00, 0xFF, 0x58, 0x04, 3, 2, 24, 8}}), "",
       "the meter changes from 4/4 to 3/4 at measure 5; no meter Volbren writes (2/4, 3/4, 4/4, "
       "6/8) fits both: choose one with --meter, and the song's bar lines will not all hold",
       0},
      {"the same meter written twice", Cat({TimeSig(3, 2), TimeSig(3, 2, 12, 8)}), "", "", 3},
      {"4/4 and 6/8 both at tick 0: 6/8 is in force at the first note",
       Cat({TimeSig(4, 2), TimeSig(6, 3)}), "", "", 3},
      {"6/8 and 4/4 both at tick 0: the 4/4 is a default", Cat({TimeSig(6, 3), TimeSig(4, 2)}), "",
       "", 3},
      {"3/4 and 2/4 both at tick 0: the last one read", Cat({TimeSig(3, 2), TimeSig(2, 2)}), "", "",
       2},
      {"5/4 with --meter 3/4", TimeSig(5, 2), "3/4", "", 3},
      {"a change after the last note does not count",
       Cat({TimeSig(4, 2), {0x8C, 0x00, 0xFF, 0x58, 0x04, 3, 2, 24, 8}}), "", "", 4},
  };
  for (const Case& c : cases) {
    // The last case's music ends before the change at tick 1536.
    const bool shortSong = std::string(c.what).starts_with("a change after");
    // Each copy of notes is a 480-tick note, so 17 copies run to tick 8160, well past the change
    // at 1536. The short song is a single note-on at tick 0.
    const Bytes music = shortSong
                            ? Bytes{0x00, 0x90, 0x3C, 0x40}
                            : Cat({notes, notes, notes, notes, notes, notes, notes, notes, notes,
                                   notes, notes, notes, notes, notes, notes, notes, notes});
    PrepareOptions o;
    // An empty meter leaves o.meter unset, so the song's own time signatures decide.
    if (*c.meter) o.meter = prep::ParseMeter(c.meter);
    const Prepared p = Prepare(
        Cat({Header(1, 2, 96), Track(Cat({c.conductor, kEot})), Track(Cat({music, kEot}))}), o);
    // The error is compared in every case; an empty expected error means the song must prepare.
    EXPECT_EQ(p.error, c.error) << c.what;
    if (*c.error) continue;
    EXPECT_EQ(p.read.result, kSongLoaded) << c.what << ": " << p.read.status;
    EXPECT_EQ(p.facts.SoNoteDen, c.soNoteDen) << c.what;
    EXPECT_EQ(p.facts.MesuLen, c.soNoteDen * 96) << c.what;
  }
}

// A song of `measures` measures of `quarters` quarter notes each at 96 ticks
// a quarter, a note at each downbeat; `conductor` holds its time signatures.
Bytes MeasuresOf(const Bytes& conductor, std::initializer_list<std::pair<int, double>> runs) {
  // Each run is {measures, quarters}: that many measures of quarters*96 ticks, each with a 48-tick
  // note on its downbeat. The wait is the measure length less 48, which puts the next note-on on
  // the next downbeat; for {6, 4} that is 384 - 48 = 336. A run needs at least half a quarter per
  // measure.
  Bytes music;
  uint32_t wait = 0;
  for (const auto& [measures, quarters] : runs)
    for (int m = 0; m < measures; ++m) {
      smf::PutVarLen(music, wait);
      music = Cat({music, {0x90, 0x3C, 0x40, 0x30, 0x80, 0x3C, 0x40}});
      // The last measure's wait carries into the next run, so a new run starts where the previous
      // run's last measure ends.
      wait = static_cast<uint32_t>(quarters * 96) - 0x30;
    }
  return Cat({Header(1, 2, 96), Track(Cat({conductor, kEot})), Track(Cat({music, kEot}))});
}

// Every meter counts its own measures; the keyboard gets a meter it counts
// whose whole measures fill the song's, and the plan, given in the song's
// measures, moves onto them.
TEST(PrepareSong, CountsEveryMeterInItsOwnMeasuresAndWritesOneThatFits) {
  // In the "6/4 as two of 3/4" case, song measure 3 begins at tick 1152, which is written measure
  // 5 of 288 ticks. The last note-off, at 5*576+48 = 2928, lies in the eleventh 288-tick measure,
  // hence 11 written measures.
  struct Case {
    const char* what;
    Bytes song;
    const char* meter;  // --meter, or empty
    int songMeasures;
    const char* written;  // the meter written, or the error's start
    int measures;         // written
    // Key 058 with velocity 100 on channel 10 is the B marker. Its tick is where song measure 3
    // lands, for example 768 in 4/4, two measures of 384.
    const char* bMarker;  // the line of B (planned at measure 3)
  };
  const Case cases[] = {
      {"2/4", MeasuresOf(TimeSig(2, 2), {{6, 2}}), "", 6, "2/4", 6, "000384:3:058;100;10;"},
      {"3/4", MeasuresOf(TimeSig(3, 2), {{6, 3}}), "", 6, "3/4", 6, "000576:3:058;100;10;"},
      {"4/4", MeasuresOf(TimeSig(4, 2), {{6, 4}}), "", 6, "4/4", 6, "000768:3:058;100;10;"},
      {"5/4", MeasuresOf(TimeSig(5, 2), {{6, 5}}), "", 0, "the song is in 5/4: no meter", 0, ""},
      {"6/4 as two of 3/4", MeasuresOf(TimeSig(6, 2), {{6, 6}}), "", 6, "3/4", 11,
       "001152:3:058;100;10;"},
      {"6/8", MeasuresOf(TimeSig(6, 3), {{6, 3}}), "", 6, "6/8", 6, "000576:3:058;100;10;"},
      {"12/8 as two of 6/8", MeasuresOf(TimeSig(12, 3), {{6, 6}}), "", 6, "6/8", 11,
       "001152:3:058;100;10;"},
      {"12/8 with --meter 3/4", MeasuresOf(TimeSig(12, 3), {{6, 6}}), "3/4", 6, "3/4", 11,
       "001152:3:058;100;10;"},
      {"12/8, one measure of 6/8, 12/8 again: all in 6/8",
       MeasuresOf(Cat({TimeSig(12, 3),
                       {0x89, 0x00, 0xFF, 0x58, 0x04, 6, 3, 24, 8},
                       {0x82, 0x20, 0xFF, 0x58, 0x04, 12, 3, 24, 8}}),
                  {{2, 6}, {1, 3}, {3, 6}}),
       "", 6, "6/8", 10, "001152:3:058;100;10;"},
      {"4/4 with --meter 3/4: 3/4 counts alone", MeasuresOf(TimeSig(4, 2), {{6, 4}}), "3/4", 7,
       "3/4", 7, "000576:3:058;100;10;"},
  };
  for (const Case& c : cases) {
    PrepareOptions o = Plan("1:A,3:B");
    if (*c.meter) o.meter = prep::ParseMeter(c.meter);
    const Prepared p = Prepare(c.song, o);
    // A measures value of 0 marks a refused song, and written then holds the start of the expected
    // error.
    if (c.measures == 0) {
      EXPECT_TRUE(p.error.starts_with(c.written)) << c.what << ": " << p.error;
      continue;
    }
    ASSERT_EQ(p.rc, 0) << c.what << ": " << p.error;
    EXPECT_EQ(p.rep.songMeasures, c.songMeasures) << c.what;
    EXPECT_EQ(p.rep.meter.text(), c.written) << c.what;
    EXPECT_EQ(p.rep.measures, c.measures) << c.what;
    const std::vector<std::string> ten = LinesOnChannel(p, "10");
    EXPECT_NE(std::find(ten.begin(), ten.end(), c.bMarker), ten.end()) << c.what;
  }
}

// Channel 10 holds a program change, a note-on and a note-off. By default it is dropped and
// counted; with drumsTo it moves to another channel.
TEST(PrepareSong, ChannelTenIsTheMarkerChannel) {
  const Bytes song =
      Cat({Header(0, 1, 96), Track(Cat({{0x00, 0xC9, 0x10, 0x00, 0x99, 0x24, 0x64, 0x00, 0x90, 0x3C,
                                         0x40, 0x60, 0x89, 0x24, 0x40},
                                        kEot}))});
  const Prepared dropped = Prepare(song);
  EXPECT_TRUE(LinesOnChannel(dropped, "10").empty());
  EXPECT_EQ(dropped.rep.drumNotes, 1);   // notes are note-ons
  EXPECT_EQ(dropped.rep.drumOthers, 2);  // the program change and the note-off

  PrepareOptions toEleven;
  toEleven.drumsTo = 11;
  const Prepared moved = Prepare(song, toEleven);
  // A line reads tick:kind:data1;data2;channel; with decimal data. Here 1 is the program change, 3
  // the note-on (0x24 = 36, 0x64 = 100) and 4 the note-off at tick 96.
  EXPECT_EQ(LinesOnChannel(moved, "11"),
            (std::vector<std::string>{"000000:1:016;000;11;", "000000:3:036;100;11;",
                                      "000096:4:036;064;11;"}));
  EXPECT_EQ(moved.rep.drumsMoved, 3);

  // Channel-10 notes that are all markers: the song is prepared already.
  const Bytes marked =
      Cat({Header(1, 1, 96), Track(Cat({{0x00, 0x99, 0x39, 0x64, 0x00, 0x90, 0x3C, 0x40, 0x83, 0x00,
                                         0x99, 0x3E, 0x00, 0x00, 0x90, 0x3E, 0x40},
                                        kEot}))});
  // Keys 57 and 62 at ticks 0 and 384 are all markers, so the song counts as already prepared and
  // they stay as they are.
  const Prepared kept = Prepare(marked);
  EXPECT_TRUE(kept.rep.keptMarkers);
  EXPECT_EQ(LinesOnChannel(kept, "10"),
            (std::vector<std::string>{"000000:3:057;100;10;", "000384:3:062;000;10;"}));
  // A new plan replaces both old markers. A velocity-0 key 56 at tick 0 comes first, then B at
  // measure 2 (tick 384), whose marker ends 24 ticks later.
  const Prepared replanned = Prepare(marked, Plan("2:B"));
  EXPECT_EQ(replanned.rep.oldMarkers, 2);
  EXPECT_EQ(LinesOnChannel(replanned, "10"),
            (std::vector<std::string>{"000000:3:056;000;10;", "000384:3:058;100;10;",
                                      "000408:4:058;064;10;"}));

  // Channel 10 is the marker channel, so drums cannot be moved onto it.
  EXPECT_EQ(Prepare(song,
                    [] {
                      PrepareOptions o;
                      o.drumsTo = 10;
                      return o;
                    }())
                .error,
            "--drums-to 10: choose a channel from 1 to 16 other than 10");
}

// A track per channel in `channels`, one note each at tick 0.
Bytes TracksOfChannels(uint16_t format, std::initializer_list<int> channels) {
  // Format 0 puts every note into one track, declared as one; any other format gets one track per
  // channel. A channel ch is written as status 0x90 + ch - 1, so 11 becomes 0x9A.
  Bytes out = Header(format, static_cast<uint16_t>(format == 0 ? 1 : channels.size()), 96);
  Bytes all;
  for (int ch : channels) {
    const Bytes note{0x00, static_cast<uint8_t>(0x90 + ch - 1), 0x3C, 0x40};
    if (format == 0)
      all = Cat({all, note});
    else
      out = Cat({out, Track(Cat({note, kEot}))});
  }
  return format == 0 ? Cat({out, Track(Cat({all, kEot}))}) : out;
}

TEST(PrepareSong, KeepsTracksOrMergesThemByChannel) {
  struct Case {
    const char* what;
    Bytes song;
    const char* plan;
    const char* tracks;  // the prepared file's tracks, conductor and markers left out
  };
  const Case cases[] = {
      {"few tracks stay as they are", TracksOfChannels(1, {1, 2, 1}), "",
       "[ 0:90 3C 40 ] [ 0:91 3C 40 ] [ 0:90 3C 40 ]"},
      {"format 0 split by channel", TracksOfChannels(0, {3, 1, 2, 1}), "",
       "[ 0:90 3C 40 0:90 3C 40 ] [ 0:91 3C 40 ] [ 0:92 3C 40 ]"},
      {"eleven music tracks: one per channel",
       TracksOfChannels(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 1}), "",
       "[ 0:90 3C 40 0:90 3C 40 ] [ 0:91 3C 40 ] [ 0:92 3C 40 ] [ 0:93 3C 40 ] [ 0:94 3C 40 ] "
       "[ 0:95 3C 40 ] [ 0:96 3C 40 ] [ 0:97 3C 40 ] [ 0:98 3C 40 ] [ 0:9A 3C 40 ]"},
      {"fifteen channels and markers: neighbours share nine tracks",
       TracksOfChannels(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16}), "1:A",
       "[ 0:90 3C 40 0:91 3C 40 ] [ 0:92 3C 40 0:93 3C 40 ] [ 0:94 3C 40 ] "
       "[ 0:95 3C 40 0:96 3C 40 ] [ 0:97 3C 40 0:98 3C 40 ] [ 0:9A 3C 40 ] "
       "[ 0:9B 3C 40 0:9C 3C 40 ] [ 0:9D 3C 40 0:9E 3C 40 ] [ 0:9F 3C 40 ]"},
  };
  for (const Case& c : cases) {
    const Prepared p = Prepare(c.song, *c.plan ? Plan(c.plan) : PrepareOptions{});
    ASSERT_EQ(p.rc, 0) << c.what << ": " << p.error;
    // However many channels the song uses, the prepared file holds no more than 11 tracks.
    EXPECT_LE(p.rep.tracks, 11) << c.what;
    prep::MidiSong out;
    const std::string all = ReadDescribed(p.out, &out);
    // Leave out the conductor's and the markers' brackets.
    std::string music = all.substr(all.find(']') + 2);
    if (*c.plan) music = music.substr(music.find(']') + 2);
    EXPECT_EQ(music, c.tracks) << c.what;
  }
}

// The song ends with its last message kept: what follows the last note
// once the drums are dropped neither counts nor is written, so that a
// prepared song prepares into itself.
TEST(PrepareSong, EndsWithTheLastMessageKept) {
  // The tempo change and the 3/4 at tick 384 (0x83 0x00) come after the last kept message at tick
  // 96. Neither appears in the expected lines, and the song stays one measure long.
  const Bytes conductor = {
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x83, 0x00, 0xFF, 0x51, 0x03,
      0x06, 0x1A, 0x80, 0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08};  // 120 bpm; at 384: 150
                                                                          // bpm and 3/4
  const Bytes music = {0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x40,    // note 0 to 96
                       0x86, 0x00, 0x99, 0x24, 0x64};                     // drum at 864
  const Prepared p =
      Prepare(Cat({Header(1, 2, 96), Track(Cat({conductor, kEot})), Track(Cat({music, kEot}))}));
  ASSERT_EQ(p.rc, 0) << p.error;
  EXPECT_EQ(p.rep.afterMusic, 1);
  EXPECT_EQ(p.rep.measures, 1);
  EXPECT_EQ(p.lines, (std::vector<std::string>{"000000:3:060;064;01;", "000000:5:120;000;00;",
                                               "000096:4:060;064;01;"}));
  // Preparing the output again lists the same lines, so a prepared song prepares into itself.
  EXPECT_EQ(Prepare(p.out).lines, p.lines);
}

TEST(PrepareSong, PlaysFormatTwoPatternsOneAfterAnother) {
  // The first pattern ends at tick 384 (0x83 0x00 before its end of track). The second pattern's
  // note therefore plays at 384, as the expected lines show.
  const Bytes bytes = Cat({Header(2, 2, 96), Track(Cat({kNote, {0x83, 0x00, 0xFF, 0x2F, 0x00}})),
                           Track(Cat({kNote, kEot}))});
  const Prepared p = Prepare(bytes);
  EXPECT_EQ(p.lines, (std::vector<std::string>{"000000:3:060;064;01;", "000000:5:120;000;00;",
                                               "000384:3:060;064;01;"}));
}

// Milliseconds of the first note on of each key, from a song's bytes.
std::map<int, double> NoteMs(const Bytes& bytes) {
  prep::MidiSong song;
  std::string error;
  EXPECT_EQ(prep::ParseSmf(bytes, song, error), 0) << error;
  const prep::SongTimeline tl = prep::BuildTimeline(song);
  std::map<int, double> out;
  for (std::size_t i = 0; i < song.tracks.size(); ++i)
    for (const prep::MidiEvent& e : song.tracks[i].events)
      if (e.isChannel() && e.kind() == 0x9)
        out.try_emplace(e.data1, tl.Ms(e.tick + tl.trackStart[i]));
  return out;
}

TEST(PrepareSong, KeepsEveryTickWithinSixDigitsAndTheTimes) {
  // Division 960; notes every 15,000 ticks up to 1,485,000; a tempo change
  // at a tick that the rescale cannot hit exactly.
  Bytes music;
  // Note i uses key i, so the 100 notes have 100 distinct keys. The last comes at 99*15000 =
  // 1,485,000 ticks, beyond the six digits a line's tick field holds.
  for (int i = 0; i < 100; ++i) {
    smf::PutVarLen(music, i == 0 ? 0 : 15'000);
    music = Cat({music, {0x90, static_cast<uint8_t>(i), 0x40}});
  }
  // 0xBD 0x84 0x41 is the delta 61*16384 + 4*128 + 65 = 1,000,001. After rescaling by a smaller
  // division, that tick cannot land exactly on a whole tick.
  const Bytes conductor = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // 120 bpm
                           0xBD, 0x84, 0x41, 0xFF, 0x51, 0x03, 0x09,
                           0x27, 0xC0};  // 100 bpm at 1,000,001
  const Bytes in =
      Cat({Header(1, 2, 960), Track(Cat({conductor, kEot})), Track(Cat({music, kEot}))});
  const Prepared p = Prepare(in);
  ASSERT_EQ(p.rc, 0) << p.error;
  EXPECT_TRUE(p.rep.rescaled);
  EXPECT_LT(p.rep.division, 960u);
  EXPECT_LE(p.rep.maxShiftMs, 1.0);
  // Every line stays 20 characters, meaning no tick overflows its six-digit field after the
  // rescale.
  for (const std::string& l : p.lines) EXPECT_EQ(l.size(), 20u) << l;
  const auto before = NoteMs(in), after = NoteMs(p.out);
  ASSERT_EQ(before.size(), after.size());
  // Each key's time must match within 1 ms of the original, in line with the reported maxShiftMs.
  for (const auto& [key, ms] : before) EXPECT_NEAR(after.at(key), ms, 1.0) << "key " << key;
}

TEST(PrepareSong, WritesTimeCodeSongsAtOneHundredTwentyBpm) {
  // 25 frames per second, 40 ticks a frame: tick 1000 is one second.
  const Bytes in =
      Cat({Header(1, 1, 0xE728), Track(Cat({kNote, {0x87, 0x68, 0x90, 0x3E, 0x40}, kEot}))});
  const Prepared p = Prepare(in);
  ASSERT_EQ(p.rc, 0) << p.error;
  EXPECT_TRUE(p.rep.timeCode);
  EXPECT_EQ(p.facts.Division, 960u);
  EXPECT_EQ(p.facts.TempoUs, 500'000);
  EXPECT_EQ(p.lines.back(), "001920:3:062;064;01;");
}

TEST(PrepareSong, RefusesAPlanThatDoesNotFit) {
  struct Case {
    const char* plan;
    const char* error;
  };
  const Case parse[] = {
      {"1:intro, 5:verse",
       "plan entry \"5:verse\": unknown section (use intro, A, B, C, D, fill, "
       "break, ending, ending-fixed or stop)"},
      {"3:A,3:B", "plan entry \"3:B\": measure 3 already has A"},
      {"x:A", "plan entry \"x:A\": the measure must be a number from 1"},
      {"0:A", "plan entry \"0:A\": the measure must be a number from 1"},
      {"5 A", "plan entry \"5 A\" is not MEASURE:SECTION"},
      {"# nothing\n", "the section plan is empty"},
  };
  for (const Case& c : parse) {
    std::vector<prep::PlanEntry> plan;
    std::string error;
    // ParsePlan returns 1 on a refused entry, and the message names the entry as written.
    EXPECT_EQ(prep::ParsePlan(c.plan, plan, error), 1) << c.plan;
    EXPECT_EQ(error, c.error);
  }
  std::vector<prep::PlanEntry> plan;
  std::string error;
  // Comments after #, spaces around entries, blank lines, newlines and commas are all accepted as
  // separators.
  ASSERT_EQ(
      prep::ParsePlan("# the plan\n9:ending-fixed\n1:intro , 2:A # main\n\n8:stop", plan, error),
      0);
  // The entries come back sorted by measure: 1:intro, 2:A, 8:stop, then the 9:ending-fixed that
  // was written first.
  ASSERT_EQ(plan.size(), 4u);
  EXPECT_EQ(plan[0].key, 53);
  EXPECT_EQ(plan[1].key, 57);
  EXPECT_EQ(plan[2].key, 51);
  EXPECT_EQ(plan[3].measure, 9);

  // Two measures of 4/4 at 96 ticks a quarter.
  const Bytes song =
      Cat({Header(1, 1, 96), Track(Cat({kNote, {0x84, 0x00, 0x90, 0x3E, 0x40}, kEot}))});
  EXPECT_EQ(Prepare(song, Plan("1:intro,3:A")).error,
            "plan entry \"3:A\": the song ends in measure 2");
  EXPECT_EQ(Prepare(song, Plan("1:intro,2:A")).rc, 0);
}

TEST(PrepareSong, ReadBackCatchesAFileLoadWouldNotTake) {
  const Prepared p = Prepare(TracksOfChannels(1, {1}));
  std::string error;
  prep::PrepareReport wrong = p.rep;
  // The file loads 2 items, the note line and the tempo line, so raising the expected count by one
  // makes CheckReadBack refuse it.
  ++wrong.expectedLines;
  EXPECT_EQ(prep::CheckReadBack(p.out, wrong, error), 1);
  EXPECT_EQ(error, "internal error, please report it: the prepared file loads 2 items, not 3");
  Bytes format0 = p.out;
  // Byte 9 is the low byte of the header's format field. Setting it to 0 makes the same file
  // format 0, which the loader refuses.
  format0[9] = 0;
  EXPECT_EQ(prep::CheckReadBack(format0, p.rep, error), 1);
  EXPECT_EQ(error,
            "internal error, please report it: the prepared file does not load: "
            "Unsupported input MIDI file <Ft=0>");
}

TEST(PrepareFile, NeverWritesOverTheInputAndLeavesNoHalfFile) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("volbren-prepare-test-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string in = (dir / "song.mid").string();
  const Bytes bytes = TracksOfChannels(0, {1, 2});
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  std::vector<std::string> report;
  std::string error;
  // "dir/./song.mid" names the input by another spelling, and the output is refused before
  // anything is written.
  EXPECT_EQ(prep::PrepareFile(in, (dir / "." / "song.mid").string(), {}, report, error), 1);
  EXPECT_NE(error.find("is the input"), std::string::npos) << error;

  // A plan that fails is reported with the input's path in front of the message. Nothing is
  // written, as the directory listing below shows.
  EXPECT_EQ(prep::PrepareFile(in, (dir / "Output.mid").string(), Plan("2:A"), report, error), 1);
  EXPECT_EQ(error, in + ": plan entry \"2:A\": the song ends in measure 1");
  EXPECT_EQ(prep::PrepareFile(in, (dir / "Output.mid").string(), Plan("1:A"), report, error), 0)
      << error;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // After the refusal and one success, only the input and Output.mid are present, so no temporary
  // or partial file remains.
  EXPECT_EQ(names, (std::vector<std::string>{"Output.mid", "song.mid"}));
  std::ifstream f(in, std::ios::binary);
  // The input's bytes are unchanged after all three calls.
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(f), {}), bytes);
  fs::remove_all(dir);
}

}  // namespace
