/*
 * Tests the MIDI file reader through ReadBytes, which runs ReadSong as the Load command does, plus
 * the ByteSource under it and the reader's event recognisers called one at a time. Fixtures are
 * byte vectors built from header, track and meta-event helpers. The tests check which events
 * become list lines and which are dropped, the eleven-track limit, the message each malformed file
 * ends with, the time signatures and tempos accepted and what they set in SongFacts, per-track
 * tick sums with 32-bit wrap, and that a recogniser which declines leaves the read position where
 * it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/import/SmfBytes.h"

namespace {

using Lines = std::vector<std::string>;

// Time signature meta event at delta 0: 4 beats, denominator 2 to the power 2, 24 clocks per click
// and 8 thirty-seconds per quarter.
const Bytes kSig44{0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08};
// 60,000,000 / 500,000 gives the 120 bpm that TempoBpm is checked against.
const Bytes kTempo120{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};  // 500,000 us

// Only the beats, the denominator power and the thirty-seconds byte vary; clocks per click stay
// 0x18.
Bytes TimeSig(uint8_t nn, uint8_t dd, uint8_t bb) {
  return {0x00, 0xFF, 0x58, 0x04, nn, dd, 0x18, bb};
}
// Big-endian 24-bit value; bits above 23 are lost in the uint8_t casts.
Bytes Tempo(uint32_t us) {
  return {0x00,
          0xFF,
          0x51,
          0x03,
          static_cast<uint8_t>(us >> 16),
          static_cast<uint8_t>(us >> 8),
          static_cast<uint8_t>(us)};
}

// A read at the end returns 0xFF and does not advance, so tell stays 2; seek and skip may still
// put the position past the end (1000 on two bytes), where reads keep returning 0xFF.
TEST(ByteSource, ReadsAtOrPastTheEndYieldFFAndDoNotMove) {
  const Bytes b{0x01, 0x02};
  ByteSource src(b);
  EXPECT_EQ(src.get(), 0x01);
  EXPECT_EQ(src.get(), 0x02);
  EXPECT_EQ(src.get(), 0xFF);
  EXPECT_EQ(src.tell(), 2u);
  src.seek(0);
  src.skip(1000);
  EXPECT_EQ(src.get(), 0xFF);
  EXPECT_EQ(src.tell(), 1000u);
}

// The header needs all four bytes of "MThd"; three bytes or a wrong first letter give found 0.
// Division is stored as read, even 0 or a value with its top bit set.
TEST(SmfReader, HeaderIsCheckedAndDivisionTakenUnchanged) {
  EXPECT_EQ(ReadBytes({'M', 'T', 'h'}).found, 0);
  EXPECT_EQ(ReadBytes({'X', 'T', 'h', 'd'}).found, 0);
  for (uint16_t division : std::initializer_list<uint16_t>{0, 96, 480, 0xE728}) {
    const ReadOutcome r = ReadBytes(Header(0, 1, division));
    EXPECT_EQ(r.found, 1);
    EXPECT_EQ(r.song.SmfFormat, 0u);
    EXPECT_EQ(r.song.Division, division);
  }
  // A header cut short reads 0xFF bytes: format 65535, not 1.
  EXPECT_EQ(ReadBytes({'M', 'T', 'h', 'd', 0, 0, 0, 6}).song.SmfFormat, 0xFFFFu);
  // One real 0 byte followed by a missing one reads as 0x00FF, so the format is read high byte
  // first.
  EXPECT_EQ(ReadBytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0}).song.SmfFormat, 0x00FFu);
}

TEST(SmfReader, ReadsEveryKindOfLineAndDropsTheRest) {
  const Bytes conductor = Cat({kSig44,
                               kTempo120,
                               {0x00, 0xFF, 0x59, 0x02, 0x00, 0x00},     // key signature
                               {0x00, 0xFF, 0x03, 0x03, 'a', 'b', 'c'},  // track name
                               {0x00, 0xF0, 0x03, 0x43, 0x10, 0xF7}});   // sysex
  // The delta 0x83 0x60 is a variable-length number: 3 x 128 + 96 = 480 ticks.
  const Bytes music = {
      0x00, 0xC0, 0x05,              // program change
      0x00, 0xB0, 0x00, 0x01,        // bank select: kept
      0x00, 0xB0, 0x07, 0x64,        // volume: dropped
      0x00, 0xB1, 0x0A, 0x40,        // pan: kept
      0x00, 0xB1, 0x40, 0x7F,        // sustain: kept
      0x00, 0xB1, 0x5B, 0x20,        // reverb: kept
      0x00, 0xD0, 0x30,              // channel pressure: dropped
      0x00, 0xE2, 0x00, 0x40,        // pitch bend
      0x83, 0x60, 0x99, 0x3C, 0x64,  // note on, channel 10, at 480
      0x00, 0x99, 0x3D, 0x00,        // note on with velocity 0 stays a note on
      0x83, 0x60, 0x89, 0x3C, 0x40,  // note off at 960
      0x00, 0xCF, 0xFF,              // program data byte taken as it is
  };
  const ReadOutcome r = ReadBytes(Song({conductor, music}));
  EXPECT_EQ(r.rc, 0) << r.message;
  // Line kinds as shown: 0 control change (controller, value), 1 program change, 2 pitch bend (low
  // then high data byte), 3 note on, 4 note off, 5 tempo as bpm with channel 00; note and
  // controller lines carry the channel counted from 1. Meta events other than tempo, and sysex,
  // leave no line.
  EXPECT_EQ(r.lines, (Lines{"000000:0:000;001;01;", "000000:0:010;064;02;", "000000:0:064;127;02;",
                            "000000:0:091;032;02;", "000000:1:005;000;01;", "000000:2:000;064;03;",
                            "000000:5:120;000;00;", "000480:3:060;100;10;", "000480:3:061;000;10;",
                            "000960:1:255;000;16;", "000960:4:060;064;10;"}));
  EXPECT_EQ(r.song.TimeSigTxt, "4/4");
  EXPECT_EQ(r.song.SoNoteDen, 4u);
  // A measure is 4 beats of Division 480 ticks: 1920.
  EXPECT_EQ(r.song.MesuLen, 1920u);
  EXPECT_EQ(r.song.TempoUs, 500'000);
  EXPECT_EQ(r.song.TempoBpm, 120);
}

TEST(SmfReader, ReadsAtMostElevenTracks) {
  const Bytes note{0x00, 0x90, 0x3C, 0x40};
  // Track t puts its note on channel t % 16, so each line shows which track it came from.
  auto songOf = [&](int tracks) {
    Bytes out = Header(1, static_cast<uint16_t>(tracks), 480);
    for (int t = 0; t < tracks; ++t) {
      const Bytes chunk =
          Track(Cat({{0x00, static_cast<uint8_t>(0x90 + t % 16), 0x3C, 0x40}, kEot}));
      out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
  };
  const ReadOutcome eleven = ReadBytes(songOf(11));
  EXPECT_EQ(eleven.rc, 0);
  EXPECT_EQ(eleven.lines.size(), 11u);

  const ReadOutcome twelve = ReadBytes(songOf(12));
  EXPECT_EQ(twelve.rc, 0) << twelve.message;
  EXPECT_EQ(twelve.lines.size(), 11u);
  // The header declares twelve tracks, yet the twelfth is not read and no error is raised.
  EXPECT_EQ(twelve.lines.back(), "000000:3:060;064;11;");  // channel 12 never read

  // After eleven tracks whatever follows is ignored; after ten it must be a track.
  EXPECT_EQ(ReadBytes(Cat({songOf(11), {'j', 'u', 'n', 'k'}})).rc, 0);
  const ReadOutcome ten = ReadBytes(Cat({songOf(10), {'j', 'u', 'n', 'k'}}));
  EXPECT_EQ(ten.message, "No Track Found");
  EXPECT_EQ(ten.lines.size(), 10u);
}

// One row per way a load can end: the bytes after a format 1 header, the
// message (empty for success) and the lines read up to the end.
TEST(SmfReader, EndsEachBadFileWithItsMessage) {
  // Delta 0, note on channel 1, key 60, velocity 64; oneNote is the single line it gives.
  const Bytes note{0x00, 0x90, 0x3C, 0x40};
  const Lines oneNote{"000000:3:060;064;01;"};
  struct Case {
    const char* what;
    Bytes tracks;
    const char* message;
    Lines lines;
  };
  // The reader does not use chunk lengths, so a track without end of track runs into the next
  // chunk's "MTrk" bytes and fails there; running status is refused; a sysex or meta length
  // reaching past the file, or a sysex ended by the file, stops the read without a message.
  const Case cases[] = {
      {"last track ends exactly at the end", Track(Cat({note, kEot})), "", oneNote},
      {"bytes after the last track", Cat({Track(Cat({note, kEot})), {0x00}}), "No Track Found",
       oneNote},
      {"chunk of another type", Cat({{'X', 'F', 'I', 'H', 0, 0, 0, 0}}), "No Track Found", {}},
      {"track header at the end", {'M', 'T', 'r', 'k', 0, 0, 0, 4}, "GetDtTimeM() Error", {}},
      {"delta time of five bytes",
       Track({0x80, 0x80, 0x80, 0x80, 0x00, 0x90, 0x3C, 0x40}),
       "GetDtTimeM() Error",
       {}},
      {"running status", Track(Cat({note, {0x00, 0x3E, 0x40}, kEot})),
       "Error: Found an invalid event", oneNote},
      {"polyphonic key pressure",
       Track({0x00, 0xA0, 0x3C, 0x40}),
       "Error: Found an invalid event",
       {}},
      {"sysex escape form", Track({0x00, 0xF7, 0x01, 0x00}), "Error: Found an invalid event", {}},
      {"system common byte", Track({0x00, 0xF2, 0x00, 0x00}), "Error: Found an invalid event", {}},
      {"real-time byte", Track({0x00, 0xF8}), "Error: Found an invalid event", {}},
      {"note on with key above 127",
       Track({0x00, 0x90, 0x80, 0x40}),
       "Error: Found an invalid event",
       {}},
      {"note off with velocity above 127",
       Track({0x00, 0x80, 0x3C, 0xC0}),
       "Error: Found an invalid event",
       {}},
      {"track without end of track", Cat({Track(note), Track(Cat({note, kEot}))}),
       "Error: Found an invalid event", oneNote},
      {"sysex ending with the file", Track(Cat({note, {0x00, 0xF0, 0x01, 0x02, 0xF7}})), "",
       oneNote},
      {"sysex cut by the end", Track(Cat({note, {0x00, 0xF0, 0x01, 0x02}})),
       "F0F7_event() Error <1>", oneNote},
      {"sysex byte alone at the end", Track(Cat({note, {0x00, 0xF0}})), "F0F7_event() Error <1>",
       oneNote},
      {"time signature 5/4",
       Track(Cat({TimeSig(5, 2, 8), note, kEot})),
       "FF_event() Error <1>,<?/?>",
       {}},
      {"tempo of 0", Track(Cat({note, Tempo(0), kEot})), "FF_event() Error <3>,<>", oneNote},
      {"tempo of 0 after 4/4",
       Track(Cat({kSig44, Tempo(0), kEot})),
       "FF_event() Error <3>,<4/4>",
       {}},
      {"meta length of five bytes",
       Track({0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}),
       "FF_event() Error <4>,<>",
       {}},
      {"event cut after its delta time", Cat({Track(note), {0x00}}), "FF_event() Error <4>,<>",
       oneNote},
      {"end of track with length 1 is skipped",
       Track(Cat({{0x00, 0xFF, 0x2F, 0x01, 0x00}, note, kEot})), "", oneNote},
      {"meta length past the end ends the read", Track({0x00, 0xFF, 0x01, 0x8F, 0x00}), "", {}},
      // Tempo and key signature only with their own length byte; otherwise
      // skipped by their length like any meta event.
      {"tempo with length 4 is skipped",
       Track(Cat({{0x00, 0xFF, 0x51, 0x04, 0x07, 0xA1, 0x20, 0x00}, note, kEot})), "", oneNote},
      {"key signature with length 3 is skipped",
       Track(Cat({{0x00, 0xFF, 0x59, 0x03, 0x01, 0x02, 0x3C}, note, kEot})), "", oneNote},
      {"bytes after the end of track inside its chunk",
       Track(Cat({kEot, note})),
       "No Track Found",
       {}},
      {"sysex ends at its first 0xF7",
       Track(Cat({{0x00, 0xF0, 0x01, 0xF7, 0x05, 0xF7}, kEot})),
       "Error: Found an invalid event",
       {}},
      {"pitch bend and control change take data bytes as they come",
       Track(Cat({{0x00, 0xE0, 0x80, 0xFF, 0x00, 0xB0, 0x40, 0x80}, kEot})),
       "",
       {"000000:0:064;128;01;", "000000:2:128;255;01;"}},
  };
  for (const Case& c : cases) {
    // Every case follows a header declaring two tracks; rc is 1 exactly when a message is
    // expected.
    const ReadOutcome r = ReadBytes(Cat({Header(1, 2, 480), c.tracks}));
    EXPECT_EQ(r.rc, *c.message ? 1 : 0) << c.what;
    EXPECT_EQ(r.message, c.message) << c.what;
    EXPECT_EQ(r.lines, c.lines) << c.what;
  }
  // A header chunk whose length is not 6: its extra bytes stand where a track must begin.
  Bytes longHeader = Cat({Header(1, 1, 480), {0, 0}, Track(Cat({note, kEot}))});
  // Byte 7 is the low byte of the big-endian header length, made 8 to cover the two zero bytes
  // inserted.
  longHeader[7] = 8;
  EXPECT_EQ(ReadBytes(longHeader).message, "No Track Found");
}

TEST(SmfReader, TimeSignatureTable) {
  struct Case {
    Bytes sig;
    const char* txt;
    uint32_t soNoteDen, sig34, mesuLen;
    int rc;
  };
  // Measure length is beats per measure times 480: 6/8 counts as 3 quarters, 1440 ticks. A
  // thirty-seconds byte other than 8 makes even 4/4 unsupported, and only 3/4 sets Sig34On. For
  // unsupported ones, MesuLen 1920 equals the kept SoNoteDen 4 times 480.
  const Case cases[] = {
      {TimeSig(2, 2, 8), "2/4", 2, 0, 960, 0},
      {TimeSig(3, 2, 8), "3/4", 3, 1, 1440, 0},
      {TimeSig(4, 2, 8), "4/4", 4, 0, 1920, 0},
      {TimeSig(6, 3, 8), "6/8", 3, 0, 1440, 0},
      // Unsupported: text "?/?", SoNoteDen as before (4 from the earlier load).
      {TimeSig(4, 2, 24), "?/?", 4, 0, 1920, 1},
      {TimeSig(6, 2, 8), "?/?", 4, 0, 1920, 1},
      {TimeSig(3, 3, 8), "?/?", 4, 0, 1920, 1},
  };
  SongFacts earlier;
  earlier.SoNoteDen = 4;
  earlier.TimeSigTxt = "4/4";
  earlier.Sig34On = 1;  // reset by every load
  for (const Case& c : cases) {
    const ReadOutcome r = ReadBytes(Song({c.sig}), earlier);
    EXPECT_EQ(r.rc, c.rc) << c.txt;
    EXPECT_EQ(r.song.TimeSigTxt, c.txt);
    EXPECT_EQ(r.song.SoNoteDen, c.soNoteDen) << c.txt;
    EXPECT_EQ(r.song.Sig34On, c.sig34) << c.txt;
    EXPECT_EQ(r.song.MesuLen, c.mesuLen) << c.txt;
  }
  // Wrong length byte: skipped as any meta event, nothing set.
  const ReadOutcome skipped = ReadBytes(Song({{0x00, 0xFF, 0x58, 0x03, 0x03, 0x02, 0x18}}));
  EXPECT_EQ(skipped.rc, 0);
  EXPECT_EQ(skipped.song.TimeSigTxt, "");
  EXPECT_EQ(skipped.song.SoNoteDen, 0u);
  // The last supported one in file order wins.
  const ReadOutcome last = ReadBytes(Song({TimeSig(3, 2, 8), TimeSig(2, 2, 8)}));
  // Within one load, the later 2/4 replaces the text but does not clear the Sig34On that 3/4 set.
  EXPECT_EQ(last.song.TimeSigTxt, "2/4");
  EXPECT_EQ(last.song.Sig34On, 1u);
}

TEST(SmfReader, TempoRules) {
  struct Case {
    std::vector<uint32_t> tempos;
    int32_t tempoUs;
    int16_t tempoBpm;
    Lines lines;
  };
  const Case cases[] = {
      {{500'000, 400'000}, 500'000, 120, {"000000:5:120;000;00;", "000000:5:150;000;00;"}},
      {{200'000}, 200'000, 300, {"000000:5:250;000;00;"}},
      {{16'777'215}, 16'777'215, 3, {"000000:5:003;000;00;"}},
      {{240'000}, 240'000, 250, {"000000:5:250;000;00;"}},
      // Faster than 1,832 us: beats per minute held at the largest 16-bit value.
      {{1'832}, 1'832, 32'751, {"000000:5:250;000;00;"}},
      {{1'831}, 1'831, 32'767, {"000000:5:250;000;00;"}},
      {{1}, 1, 32'767, {"000000:5:250;000;00;"}},
  };
  for (const Case& c : cases) {
    Bytes track;
    for (uint32_t us : c.tempos) track = Cat({track, Tempo(us)});
    const ReadOutcome r = ReadBytes(Song({track}));
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.song.TempoUs, c.tempoUs) << c.tempos[0];
    EXPECT_EQ(r.song.TempoBpm, c.tempoBpm) << c.tempos[0];
    EXPECT_EQ(r.lines, c.lines) << c.tempos[0];
  }
  // A file without tempo: TempoBpm 0, TempoUs from the earlier load.
  SongFacts earlier;
  // With no tempo event, TempoBpm is reset to 0 while TempoUs keeps the value given in.
  earlier.TempoUs = 600'000;
  earlier.TempoBpm = 100;
  const ReadOutcome none = ReadBytes(Song({{0x00, 0x90, 0x3C, 0x40}}), earlier);
  EXPECT_EQ(none.song.TempoBpm, 0);
  EXPECT_EQ(none.song.TempoUs, 600'000);
}

TEST(SmfReader, TicksAddDeltaTimesPerTrack) {
  // Each delta byte adds 7 bits, the high bit marking more to come: 0x81 0x80 0x80 0x00 is 1 <<
  // 21. The meta event's delta 0 is added too, and 0x0A brings the note off to 2,097,162.
  const Bytes t1{0x81, 0x80, 0x80, 0x00, 0x90, 0x3C, 0x40,  // 2,097,152
                 0x00, 0xFF, 0x01, 0x01, 'x',               // meta events count
                 0x0A, 0x80, 0x3C, 0x40};
  const Bytes t2{0x83, 0x60, 0x91, 0x3E, 0x40};  // starts again at 0
  const ReadOutcome r = ReadBytes(Song({t1, t2}));
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.lines,
            (Lines{"000480:3:062;064;02;", "2097152:3:060;064;01;", "2097162:4:060;064;01;"}));

  // The 32-bit tick wraps around instead of overflowing.
  Bytes wrap;
  // Each group is the largest four-byte delta, 268,435,455, then an empty text meta event; nine of
  // them pass INT32_MAX, and the expected text is built from the wrapped sum.
  for (int i = 0; i < 9; ++i) wrap = Cat({wrap, {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00}});
  wrap = Cat({wrap, {0x00, 0x90, 0x3C, 0x40}});
  const ReadOutcome w = ReadBytes(Song({wrap}));
  EXPECT_EQ(w.rc, 0);
  const auto sum = static_cast<int32_t>(9u * 268'435'455u);
  char want[32];
  std::snprintf(want, sizeof want, "%06ld:3:060;064;01;", static_cast<long>(sum));
  EXPECT_EQ(w.lines, (Lines{want}));
}

TEST(SmfReader, RecognisersDeclineAndStayPut) {
  // At position 0 every recogniser declines: the note on because its velocity byte 0x80 is above
  // 127, the others because the status byte is not theirs.
  const Bytes bytes{0x90, 0x3C, 0x80, 0x00};
  SongFacts song;
  EventList list;
  ByteSource src(bytes);
  SmfReader reader(src, src.size(), song, list);
  uint16_t a = 0, b = 0, c = 0;
  int16_t bpm = 0;
  EXPECT_EQ(reader.NoteOn_event(a, b, c), 0);  // velocity 0x80
  EXPECT_EQ(reader.NoteOff_event(a, b, c), 0);
  EXPECT_EQ(reader.ProgChg_event(a, c), 0);
  EXPECT_EQ(reader.CtrlChg_event(a, b, c), 0);
  EXPECT_EQ(reader.FF_event(a, bpm), 0);
  EXPECT_EQ(reader.F0F7_event(), 0);
  EXPECT_EQ(reader.FindMTrk(), 0);
  EXPECT_EQ(src.tell(), 0u);
  EXPECT_EQ(reader.ReadErr, 0u);
  uint32_t len = 0;
  src.seek(3);
  // At position 3, the byte 0x00 reads as a one-byte meta length of 0 and the call returns 1.
  EXPECT_EQ(reader.GetMetaLen(len), 1);
  EXPECT_EQ(len, 0u);
}

}  // namespace
