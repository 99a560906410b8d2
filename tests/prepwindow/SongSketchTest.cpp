// The timeline's compact view of a song: notes paired as they sound, parts
// named, the notes in view found in a long song, and the rows drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prepare/BarGrid.h"
#include "prepare/SmfParser.h"
#include "prepare/window/model/MeasureSummary.h"
#include "prepare/window/model/RowRaster.h"
#include "prepare/window/model/SongSketch.h"
#include "tests/prepwindow/SongFiles.h"

namespace {

using prepwin::SketchPart;
using prepwin::SongSketch;

SongSketch Sketch(const Bytes& bytes, prep::ChannelTen::Kind ten = prep::ChannelTen::kDrums) {
  prep::MidiSong song;
  std::string error;
  EXPECT_EQ(prep::ParseSmf(bytes, song, error), 0) << error;
  prep::ChannelTen judged;
  judged.kind = ten;
  return prepwin::SketchSong(song, prep::BuildTimeline(song), judged);
}

std::string Notes(const SketchPart& p) {
  std::string out;
  for (const prepwin::SketchNote& n : p.notes)
    out += (out.empty() ? "" : " ") + std::to_string(n.start) + "+" + std::to_string(n.length()) +
           ":" + std::to_string(n.key());
  return out;
}

TEST(SongSketch, PairsNotesAsTheySound) {
  struct Case {
    const char* what;
    Bytes song;
    const char* notes;  // of the first part
  };
  const Case cases[] = {
      {"on and off", Song({Cat({Ev(0, {0x90, 60, 90}), Ev(240, {0x80, 60, 0})})}), "0+240:60"},
      {"velocity 0 ends a note", Song({Cat({Ev(10, {0x90, 60, 90}), Ev(100, {0x90, 60, 0})})}),
       "10+100:60"},
      {"a key struck again ends the note before",
       Song({Cat({Ev(0, {0x90, 60, 90}), Ev(100, {0x90, 60, 90}), Ev(50, {0x80, 60, 0})})}),
       "0+100:60 100+50:60"},
      {"a note left on ends with its track",
       Song({Cat({Ev(0, {0x90, 60, 90}), Ev(300, {0xB0, 7, 100})})}), "0+300:60"},
      {"an off with no note is nothing",
       Song({Cat({Ev(5, {0x80, 60, 0}), Ev(5, {0x90, 62, 1}), Ev(5, {0x80, 62, 0})})}), "10+5:62"},
      {"tracks merged by start",
       Song({Cat({Ev(480, {0x90, 60, 90}), Ev(10, {0x80, 60, 0})}),
             Cat({Ev(0, {0x90, 64, 90}), Ev(10, {0x80, 64, 0})})}),
       "0+10:64 480+10:60"},
  };
  for (const Case& c : cases) {
    const SongSketch s = Sketch(c.song);
    ASSERT_EQ(s.parts.size(), 1u) << c.what;
    EXPECT_EQ(Notes(s.parts[0]), c.notes) << c.what;
  }
}

TEST(SongSketch, NamesEachChannelsPart) {
  const SongSketch s =
      Sketch(Song({Cat({Ev(0, {0xC0, 33}), Ev(0, {0x90, 40, 90}), Ev(10, {0x80, 40, 0}),
                        Ev(0, {0xC0, 34}), Ev(0, {0xC0, 33})}),
                   Cat({Ev(0, {0x92, 60, 90}), Ev(10, {0x82, 60, 0}), Ev(0, {0x99, 36, 90}),
                        Ev(10, {0x89, 36, 0})})}),
             prep::ChannelTen::kMarkers);
  ASSERT_EQ(s.parts.size(), 3u);
  EXPECT_EQ(s.parts[0].Label(), "Ch 1 \u00b7 Electric Bass (finger) +1");
  EXPECT_EQ(s.parts[1].Label(), "Ch 3 \u00b7 Acoustic Grand Piano (no program set)");
  EXPECT_EQ(s.parts[2].Label(), "Ch 10 \u00b7 Section markers");
  EXPECT_EQ(s.endTick, 20u);
}

TEST(SongSketch, FindsTheNotesInViewOfALongSong) {
  // 2,000 eighth notes, and one note held from the start to the end.
  Bytes events = Ev(0, {0x90, 30, 90});
  for (int i = 0; i < 2000; ++i)
    events = Cat({events, Ev(0, {0x91, 60, 90}), Ev(240, {0x81, 60, 0})});
  events = Cat({events, Ev(0, {0x80, 30, 0})});
  const SongSketch s = Sketch(Song({events}));
  ASSERT_EQ(s.parts.size(), 2u);
  const SketchPart& held = s.parts[0];
  const SketchPart& eighths = s.parts[1];
  std::size_t first = 0, last = 0;
  eighths.Sounding(240 * 1000 + 10, 240 * 1002, first, last);
  // Every note sounding there is in range, and not the whole song.
  EXPECT_LE(first, 1000u);
  EXPECT_EQ(last, 1002u);
  EXPECT_LE(last - first, SketchPart::kBlockNotes + 2);
  held.Sounding(240 * 1999, 240 * 2000, first, last);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(last, 1u);
}

// One pixel line of a row as text: '#' where something is drawn.
std::string Line(const std::vector<uint32_t>& px, int width, int y) {
  std::string out;
  for (int x = 0; x < width; ++x) out += px[static_cast<std::size_t>(y * width + x)] ? '#' : '.';
  return out;
}

TEST(RowRaster, DrawsNotesWhereTheySound) {
  // Key 60 at ticks 100-300 and key 72 at 500-520, a row of 10 pixels of
  // 100 ticks each, from tick 0.
  const SongSketch s = Sketch(Song({Cat({Ev(100, {0x90, 60, 90}), Ev(200, {0x80, 60, 0}),
                                         Ev(200, {0x90, 72, 90}), Ev(20, {0x80, 72, 0})})}));
  const int w = 10, h = 12;
  std::vector<uint32_t> px(w * h, 0);
  prepwin::RasterNotes(s.parts[0], {0, 100}, {px.data(), w, w, h}, 0xFF000000u);
  EXPECT_EQ(Line(px, w, 0), ".....#....");  // the high key at the top, at least a pixel wide
  EXPECT_EQ(Line(px, w, h - 1), ".##.......");
  // Scrolled on by 250 ticks: what is left of the first note, and the second.
  std::fill(px.begin(), px.end(), 0);
  prepwin::RasterNotes(s.parts[0], {250, 100}, {px.data(), w, w, h}, 0xFF000000u);
  EXPECT_EQ(Line(px, w, h - 1), "#.........");
  EXPECT_EQ(Line(px, w, 0), "..#.......");
}

TEST(RowRaster, SummarisesMeasuresAtCoarseZoom) {
  // 4/4 at 480: measures of 1920 ticks. Notes in measures 1 and 3 only.
  const SongSketch s =
      Sketch(Song({Cat({Quarters(4, 1, 60), Ev(1920, {0x90, 64, 90}), Ev(1920, {0x80, 64, 0})})}));
  prep::BarGrid grid;
  grid.ticksPerQuarter = 480;
  grid.measureTicks = 1920;
  prepwin::MeasureSummary summary;
  summary.Build(s, grid, 3);
  EXPECT_EQ(summary.At(0, 1).notes, 4);
  EXPECT_FALSE(summary.At(0, 2).sounds());
  EXPECT_EQ(summary.At(0, 3).notes, 1);
  EXPECT_EQ(summary.Busiest(0), 4);
  // Two pixels a measure.
  const int w = 8, h = 4;
  std::vector<uint32_t> px(w * h, 0);
  prepwin::RasterSummary(summary, 0, s.parts[0], grid, {0, 960}, {px.data(), w, w, h}, 0xFF000000u);
  EXPECT_EQ(Line(px, w, h - 1), "##......");
  EXPECT_EQ(Line(px, w, 0), "....##..");
  // The busier measure is drawn stronger.
  EXPECT_GT(px[(h - 1) * w] >> 24, px[4] >> 24);
}

}  // namespace
