// --info on small songs built from bytes: what the song holds and the exact
// status text Load shows for the file as it is.
#include <gtest/gtest.h>

#include "prepare/SongInfo.h"
#include "tests/prepare/PrepareFixtures.h"

namespace {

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
  EXPECT_EQ(Info({'R', 'I', 'F', 'F'}),
            (std::vector<std::string>{"error: not a MIDI file: it does not begin with \"MThd\""}));
}

}  // namespace
