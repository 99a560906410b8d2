// The general MIDI file reader on small files built from bytes: one row per
// way a file can come, with what the reader makes of it.
#include <gtest/gtest.h>

#include "tests/prepare/PrepareFixtures.h"

namespace {

// A chunk with a length field of our choosing.
Bytes Chunk(const char* tag, uint32_t length, const Bytes& body) {
  // The length field is written big-endian exactly as given, whatever the body's size, so a case
  // can make a chunk whose length disagrees with what follows it, as the tests below do with 0, 10
  // and 0x7FFFFFFF.
  Bytes out(tag, tag + 4);
  smf::PutBE(out, length, 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Wraps a file in a RIFF RMID form: the RIFF size field is left as four zero bytes, and only the
// inner data chunk carries a size.
Bytes Riff(const Bytes& midi) {
  Bytes out{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'};
  const auto n = static_cast<uint32_t>(midi.size());
  // The data size goes little-endian, as RIFF orders it: a size of 0x1234 is written 34 12 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
  out.insert(out.end(), midi.begin(), midi.end());
  // RIFF pads a chunk of odd size with one byte so the next chunk starts on an even offset.
  if (midi.size() % 2) out.push_back(0);
  return out;
}

TEST(PrepareReader, ReadsEachShapeOfFile) {
  // Delta 0, then 90 3C 40; delta 0x60 (96) and 3E 41 with no status byte; delta 96 and 3C 00, so
  // the notes fall at ticks 0, 96 and 192.
  const Bytes running = {0x00, 0x90, 0x3C, 0x40, 0x60, 0x3E, 0x41, 0x60, 0x3C, 0x00};
  const Bytes twoTracks = Cat({Header(1, 2, 96), Track(Cat({running, kEot})),
                               Track(Cat({{0x00, 0x91, 0x40, 0x50, 0x10, 0x45, 0x51}, kEot}))});
  // Each expected string is what ReadDescribed returns: one bracket per track holding each event
  // as tick:bytes, a sysex as its status plus its data length and no meta events, or else the
  // reader's error.
  struct Case {
    const char* what;
    Bytes bytes;
    const char* expected;
  };
  // Byte offsets in errors count from the file's start: the 14-byte header and the 8-byte track
  // chunk header put a track's first byte at 22, so the 0x80 after 00 90 3C sits at 25, and a
  // delta of four continuation bytes is reported where it began, at 22.
  const Case cases[] = {
      {"running status in each track", twoTracks,
       "[ 0:90 3C 40 96:90 3E 41 192:90 3C 00 ] [ 0:91 40 50 16:91 45 51 ]"},
      {"running status does not carry into the next track",
       Cat({Header(1, 2, 96), Track(Cat({running, kEot})), Track(Cat({{0x00, 0x40, 0x50}, kEot}))}),
       "error: track 2: a data byte 0x40 where a status byte is due, at byte 45"},
      {"running status goes on after a meta and a sysex event",
       Cat({Header(1, 1, 96), Track(Cat({{0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x01, 'x', 0x00,
                                          0xF0, 0x01, 0xF7, 0x10, 0x3C, 0x00},
                                         kEot}))}),
       "[ 0:90 3C 40 0:F0+1 16:90 3C 00 ]"},
      {"format 0", Cat({Header(0, 1, 96), Track(Cat({kNote, {0x00, 0xC1, 0x05}, kEot}))}),
       "[ 0:90 3C 40 0:C1 05 ]"},
      {"format 2 patterns keep their own ticks",
       Cat({Header(2, 2, 96), Track(Cat({kNote, {0x60, 0xFF, 0x2F, 0x00}})),
            Track(Cat({kNote, kEot}))}),
       "[ 0:90 3C 40 ] [ 0:90 3C 40 ]"},
      {"sysex in both forms, the escape carrying any bytes",
       Cat({Header(1, 1, 96),
            Track(Cat({{0x00, 0xF0, 0x03, 0x43, 0x10, 0xF7, 0x00, 0xF7, 0x02, 0xF3, 0x01},
                       kNote,
                       kEot}))}),
       "[ 0:F0+3 0:F7+2 0:90 3C 40 ]"},
      {"RIFF RMID wrapper", Riff(Cat({Header(1, 1, 96), Track(Cat({kNote, kEot}))})),
       "[ 0:90 3C 40 ]"},
      {"junk chunks before, between and after tracks",
       Cat({Header(1, 2, 96), Chunk("XFIH", 3, {1, 2, 3}), Track(Cat({kNote, kEot})),
            Chunk("junk", 0, {}), Track(Cat({kNote, kEot})), Chunk("tail", 1, {9})}),
       "[ 0:90 3C 40 ] [ 0:90 3C 40 ]"},
      {"track chunk of length 0 that holds events",
       Cat({Header(1, 2, 96), Chunk("MTrk", 0, Cat({kNote, kEot})), Track(Cat({kNote, kEot}))}),
       "[ 0:90 3C 40 ] [ 0:90 3C 40 ]"},
      {"track chunk longer than the file",
       Cat({Header(1, 1, 96), Chunk("MTrk", 0x7FFFFFFF, Cat({kNote, kEot}))}), "[ 0:90 3C 40 ]"},
      {"track chunk longer than its events, padding after end of track",
       Cat({Header(1, 2, 96), Chunk("MTrk", 10, Cat({kNote, kEot, {0, 0}})),
            Track(Cat({kNote, kEot}))}),
       "[ 0:90 3C 40 ] [ 0:90 3C 40 ]"},
      {"track without end of track before the next",
       Cat({Header(1, 2, 96), Chunk("MTrk", 4, kNote), Track(Cat({kNote, kEot}))}),
       "[ 0:90 3C 40 ] [ 0:90 3C 40 ]"},
      {"last track cut in the middle of an event",
       Cat({Header(1, 1, 96), Chunk("MTrk", 20, Cat({kNote, {0x10, 0x90, 0x3E}}))}),
       "[ 0:90 3C 40 ]"},
      {"header length that lies",
       Cat({{'M', 'T', 'h', 'd', 0, 0, 0, 60, 0, 1, 0, 1, 0, 96}, Track(Cat({kNote, kEot}))}),
       "[ 0:90 3C 40 ]"},
      {"system real-time and common bytes in a track are dropped",
       Cat({Header(1, 1, 96), Track(Cat({{0x00, 0xF8, 0x00, 0xF2, 0x01, 0x02}, kNote, kEot}))}),
       "[ 0:90 3C 40 ]"},
      {"time-code division", Cat({Header(1, 1, 0xE728), Track(Cat({kNote, kEot}))}),
       "[ 0:90 3C 40 ]"},
      {"empty file", {}, "error: the file is empty"},
      {"text file",
       {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'},
       "error: not a MIDI file: it does not begin with \"MThd\""},
      {"format 3", Cat({Header(3, 1, 96), Track(kEot)}), "error: unknown MIDI file format 3"},
      {"division 0", Cat({Header(1, 1, 0), Track(kEot)}),
       "error: the header gives 0 ticks per quarter note"},
      {"no track at all", Header(1, 1, 96), "error: the file holds no track"},
      {"note with a status byte for data",
       Cat({Header(1, 1, 96), Track(Cat({{0x00, 0x90, 0x3C, 0x80}, kEot}))}),
       "error: track 1: status 0x90 with a data byte 0x80 at byte 25"},
      {"delta time of five bytes",
       Cat({Header(1, 1, 96),
            Track(Cat({{0x80, 0x80, 0x80, 0x80, 0x00, 0x90, 0x3C, 0x40}, kEot}))}),
       "error: track 1: a delta time longer than 4 bytes at byte 22"},
  };
  // The case's description is streamed into the failure message, so a failing row names itself.
  for (const Case& c : cases) EXPECT_EQ(ReadDescribed(c.bytes), c.expected) << c.what;
}

TEST(PrepareReader, NotesWhatItRepaired) {
  prep::MidiSong song;
  // One junk chunk, a track of length 4 holding a note with no end of track, and a last track
  // whose length runs past the file and holds a 0xF8 real-time byte: each repair is counted once.
  ReadDescribed(Cat({Header(1, 2, 96), Chunk("junk", 0, {}), Chunk("MTrk", 4, kNote),
                     Chunk("MTrk", 0x7FFF, Cat({kNote, {0x00, 0xF8}}))}),
                &song);
  EXPECT_EQ(song.notes.junkChunks, 1);
  EXPECT_EQ(song.notes.missingEnds, 1);
  EXPECT_EQ(song.notes.truncatedTracks, 1);
  EXPECT_EQ(song.notes.systemMessages, 1);
  // The junk chunk is skipped rather than counted as a track.
  ASSERT_EQ(song.tracks.size(), 2u);

  // Time code: -25 frames per second, 40 ticks per frame.
  ReadDescribed(Cat({Header(1, 1, 0xE728), Track(Cat({kNote, kEot}))}), &song);
  EXPECT_TRUE(song.smpte());
  // The division's high byte 0xE7 read as a signed byte is -25, giving 25 frames; its low byte
  // 0x28 is 40.
  EXPECT_EQ(song.smpteFps(), 25);
  EXPECT_EQ(song.ticksPerFrame(), 40);
}

}  // namespace
