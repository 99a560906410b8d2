// --info on small songs built from bytes: what the song holds and the exact
// status text Load shows for the file as it is.
#include <gtest/gtest.h>

#include "prepare/SongInfo.h"
#include "tests/prepare/PrepareFixtures.h"

namespace {

// Turns a failed read into a one-line list beginning "error: ", so success and failure compare the
// same way against an expected list.
std::vector<std::string> Info(const Bytes& bytes) {
  std::vector<std::string> lines;
  std::string error;
  if (prep::SongInfo(bytes, lines, error) != 0) return {"error: " + error};
  return lines;
}

TEST(SongInfo, SaysWhatTheSongHoldsAndWhatLoadShows) {
  // Format 0, Division 96, 100 bpm then 150 bpm, 3/4; channel 1 with
  // program 5 and two notes, channel 10 with markers on measures 1 and 3.
  const Bytes format0 =
      Cat({Header(0, 1, 96),
           Track(Cat({{0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08},
                      {0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0},
                      {0x00, 0xC0, 0x05, 0x00, 0x90, 0x3C, 0x40, 0x00, 0x99, 0x35, 0x64},
                      {0x84, 0x40, 0x99, 0x39, 0x64, 0x00, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80},
                      {0x00, 0x90, 0x3E, 0x40, 0x81, 0x40, 0x99, 0x3E, 0x00},
                      kEot}))});
  // Tempo bytes 09 27 C0 are 600000 microseconds a quarter, 100 bpm, and 06 1A 80 are 400000, 150
  // bpm. The delta 84 40 is 4*128+64 = 576 ticks, two 3/4 measures of 288 at Division 96, so the
  // second channel 10 note and the tempo change land on measure 3; the next delta 81 40 (192) ends
  // the song inside it.
  EXPECT_EQ(Info(format0),
            (std::vector<std::string>{
                "format 0, 1 tracks, Division 96",
                "tempo 100 bpm at first; 1 tempo change, from 100 to 150 bpm; meter 3/4",
                "3 measures of 3/4, 0:03 long",
                "first note at tick 0, on the first beat of measure 1",
                "channels 1: 2 notes, program 5; 10: 2 notes",
                "markers: 3 (1 pass or pre-start); sections 1:intro,3:A",
                "channel 10 holds markers: marker keys only, 1.0 a measure, at most 2 in one, 66% "
                "on bar lines; a prepare keeps them, a plan replaces them",
                "Load Output.mid shows: Unsupported input MIDI file <Ft=0>",
                "that means: Load reads format 1 only; the file does not load as it is, a song "
                "prepared from it does",
            }));

  // The same events as format 1: Load takes it; the drums are no markers.
  Bytes format1 = Cat({Header(1, 1, 96), Track(Cat({kNote, {0x00, 0x99, 0x24, 0x64}, kEot}))});
  // Key 0x24 is 36, below the marker range 51 to 62, so the channel 10 note counts as a drum note.
  EXPECT_EQ(Info(format1), (std::vector<std::string>{
                               "format 1, 1 tracks, Division 96",
                               "tempo none (120 bpm); meter none (4/4)",
                               "1 measure of 4/4, 0:00 long",
                               "first note at tick 0, on the first beat of measure 1",
                               "channels 1: 1 notes; 10: 1 notes",
                               "markers: none; channel 10 holds 1 drum notes: key 36 is no marker "
                               "key (51 to 62); a prepare drops them (--drums-to N keeps them)",
                               "Load Output.mid shows: 2 items loaded, SoNoteDen=0(0), MesuLen=0",
                           }));
  // Four bytes of a RIFF tag with nothing after them are reported as not a MIDI file.
  EXPECT_EQ(Info({'R', 'I', 'F', 'F'}),
            (std::vector<std::string>{"error: not a MIDI file: it does not begin with \"MThd\""}));
}

// The line of `lines` that begins with `start`, or "" when none does.
std::string LineFrom(const std::vector<std::string>& lines, const std::string& start) {
  // The first matching line wins; an empty result makes a missing line fail the comparison instead
  // of indexing past the list.
  for (const std::string& l : lines)
    if (l.starts_with(start)) return l;
  return "";
}

TEST(SongInfo, LeadsSomewhere) {
  // A quarter-note middle C at Division 96: on, a 96-tick delta, off. It carries no delta of its
  // own, so each use must be preceded by one.
  const Bytes piano{0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x40};
  // Key 0x2A (42) on channel 10, with no delta either.
  const Bytes hat{0x99, 0x2A, 0x64};
  // 12/8, at measure 3 one measure of 6/8, then 12/8 again; notes from tick 0.
  const Bytes changing =
      Cat({Header(1, 1, 96), Track(Cat({{0x00, 0xFF, 0x58, 0x04, 12, 3, 24, 8, 0x00},
                                        piano,
                                        {0x88, 0x20, 0xFF, 0x58, 0x04, 6, 3, 24, 8},
                                        {0x82, 0x20, 0xFF, 0x58, 0x04, 12, 3, 24, 8, 0x00},
                                        piano,
                                        kEot}))});
  struct Case {
    const char* what;
    Bytes song;
    const char* line;
  };
  // In the changing song, 12/8 at Division 96 takes 576 ticks a measure; the delta 88 20 (1056)
  // after the 96-tick note puts the 6/8 change at tick 1152, measure 3, and 82 20 (288) puts 12/8
  // back at 1440, measure 4. The early-note case starts after 82 7F, 2*128+127 = 383 ticks, one
  // short of measure 2 in 4/4.
  const Case cases[] = {
      {"a drum count-in before the music a prepare keeps",
       Cat({Header(1, 1, 96),
            Track(Cat({{0x00}, hat, {0x60}, hat, {0x60}, hat, {0x60}, hat, {0x60}, piano, kEot}))}),
       "first note at tick 384, on the first beat of measure 2; channel 10's drums begin 4 beats "
       "before it, at tick 0: a drum count-in, which a prepare drops; if the song's first full "
       "bar begins there, --pickup 4 puts measure 1 on it"},
      {"a first note a tick early",
       Cat({Header(1, 1, 96), Track(Cat({{0x82, 0x7F}, piano, kEot}))}),
       "first note at tick 383, on the first beat of measure 2 (1 tick early); if the song's "
       "first full bar begins there, --pickup 4 puts measure 1 on it"},
      {"12/8, one measure of 6/8 and 12/8 again: each change once, at its measure", changing,
       "tempo none (120 bpm); meter 12/8, 6/8 from measure 3, 12/8 from measure 4"},
      {"...and what the keyboard gets of them", changing,
       "the keyboard counts one meter: a prepare writes the whole song in 6/8, the plan counting "
       "in the song's own measures"},
      {"a raw file's text from Load, explained",
       Cat({Header(1, 1, 96),
            Track({0x00, 0x90, 0x3C, 0x40, 0x60, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00})}),
       "that means: a message Load does not read: running status (a message without its status "
       "byte, as many sequencers write), poly pressure, or a system message inside a track; the "
       "file does not load as it is, a song prepared from it does"},
  };
  // Only the line starting with the expected text's first 12 characters is compared, so other
  // lines may change freely; if an earlier line shares those characters, it is the one compared.
  for (const Case& c : cases) {
    const std::vector<std::string> lines = Info(c.song);
    const std::string want = c.line;
    EXPECT_EQ(LineFrom(lines, want.substr(0, 12)), want) << c.what;
  }
}

}  // namespace
