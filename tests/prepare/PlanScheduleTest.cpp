// The section plan through the whole program: prepare a song with a plan,
// load the file with "Load Output.mid", compile it with "Queue" for each
// keyboard family, and find the planned sections at their measures and the
// MIDI start just before the first one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "prepare/PrepareSong.h"
#include "tests/compile/CompileFixture.h"
#include "tests/prepare/PrepareFixtures.h"
#include "ui/commands/LoadCommand.h"

namespace {

namespace fs = std::filesystem;

// `measures` measures of 4/4 at 120 bpm, Division 480, a note on channel 1
// at the start of each; the first `leadIn` ticks after.
Bytes Song(int measures, uint32_t leadIn = 0) {
  Bytes music;
  for (int m = 0; m < measures; ++m) {
    smf::PutVarLen(music, m == 0 ? leadIn : 1440);
    music = Cat({music, {0x90, 0x3C, 0x40, 0x83, 0x60, 0x80, 0x3C, 0x40}});
  }
  return Cat({Header(1, 2, 480), Track(Cat({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, kEot})),
              Track(Cat({music, kEot}))});
}

class PlanSchedule : public CompileTest {
 protected:
  PlanSchedule()
      : dir_(fs::temp_directory_path() / ("volbren-plan-" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
  }
  ~PlanSchedule() override { fs::remove_all(dir_); }

  // Prepares the song with the plan into Output.mid, then loads and queues it.
  void PrepareLoadQueue(const Bytes& in, const char* planText, Brand brand,
                        prep::PrepareOptions options = {}) {
    prep::MidiSong song;
    std::string error;
    ASSERT_EQ(prep::ParseSmf(in, song, error), 0) << error;
    ASSERT_EQ(prep::ParsePlan(planText, options.plan, error), 0) << error;
    Bytes out;
    prep::PrepareReport rep;
    ASSERT_EQ(prep::PrepareSong(song, options, out, rep, error), 0) << error;
    rep_ = rep;
    const std::string path = (dir_ / "Output.mid").string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    ctx.songPath = path;
    state.settings.brand = brand;
    win.enable(ids::kQueue, true);
    LoadCommand(ctx);
    ASSERT_NE(Status().find("items loaded"), std::string::npos) << Status();
    QueueCommand(ctx);
    ASSERT_EQ(Status(), "Ready");
  }

  // The messages of the markers, in order.
  std::vector<Msg> Markers() const {
    std::vector<Msg> out;
    for (const Msg& m : LineMsgs())
      if (m.tag % 1000 != 0) out.push_back(m);
    return out;
  }

  fs::path dir_;
  prep::PrepareReport rep_;
};

constexpr int16_t P = 0xC9;
constexpr int16_t N = 0x99;

struct Expect {
  int16_t status, data1, data2;
};
// Per measure: the message for Roland, Korg and Yamaha, and the Yamaha
// section (-1 for none). Intro on, intro 1, ending 1, "Korg Fill" clear.
struct Row {
  Expect roland, korg, yamaha;
  int section;
};
const Row kPlanned[] = {
    {{N, 56, 0}, {N, 56, 0}, {N, 56, 0}, -1},        // 1: pre-start
    {{N, 56, 0}, {N, 56, 0}, {N, 56, 0}, -1},        // 2: pre-start
    {{P, 66, 0}, {P, 80, 0}, {P, 82, 0}, 0},         // 3: intro
    {{N, 62, 0}, {N, 62, 0}, {N, 62, 0}, -1},        // 4: pass
    {{P, 0, 0}, {P, 83, 0}, {P, 0, 0}, 8},           // 5: A
    {{N, 62, 0}, {N, 62, 0}, {N, 62, 0}, -1},        // 6
    {{N, 62, 0}, {N, 62, 0}, {N, 62, 0}, -1},        // 7
    {{P, 88, 0}, {N, 61, 100}, {P, 0, 0}, 16},       // 8: fill on A
    {{P, 1, 0}, {P, 84, 0}, {P, 1, 0}, 9},           // 9: B
    {{N, 62, 0}, {N, 62, 0}, {N, 62, 0}, -1},        // 10
    {{P, 74, 0}, {P, 92, 0}, {P, 92, 0}, 32},        // 11: ending
    {{0xFC, 0, 0}, {0xFC, 0, 0}, {0xFC, 0, 0}, -1},  // 12: stop
};

TEST_F(PlanSchedule, SectionsComeAtThePlannedMeasuresForEachFamily) {
  for (Brand brand : {Brand::Roland, Brand::Korg, Brand::Yamaha}) {
    ctl.queued.clear();
    PrepareLoadQueue(Song(12), "3:intro,5:A,8:fill,9:B,11:ending,12:stop", brand);
    const std::vector<Msg> markers = Markers();
    ASSERT_EQ(markers.size(), std::size(kPlanned));
    for (std::size_t i = 0; i < markers.size(); ++i) {
      const Row& r = kPlanned[i];
      const Expect& e = brand == Brand::Roland ? r.roland
                        : brand == Brand::Korg ? r.korg
                                               : r.yamaha;
      int32_t tag = static_cast<int32_t>(i) + 1;  // the count field shows the measure
      if (brand == Brand::Yamaha && r.section >= 0) tag += (r.section + 1) * 1000;
      EXPECT_EQ(markers[i], (Msg{e.status, e.data1, e.data2, static_cast<int32_t>(i) * 2000, tag}))
          << "measure " << i + 1 << " brand " << static_cast<int>(brand);
    }
    // One MIDI start, 1 ms before measure 3 (2 measures of 2000 ms).
    const std::vector<Msg> starts = WithStatus(0xFA);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].timeMs, 3999);
  }
}

TEST_F(PlanSchedule, AFirstSectionOnMeasureOneStartsAtZero) {
  PrepareLoadQueue(Song(4), "1:A", Brand::Roland);
  const std::vector<Msg> starts = WithStatus(0xFA);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].timeMs, 0);
  EXPECT_EQ(Markers().size(), 4u);
}

// A song whose bar lines fall one beat after tick 0: with --pickup 1 the
// lead-in becomes a measure of its own, three silent beats before the song,
// and the sections, the markers and the MIDI start fall on the song's bar
// lines, its notes a constant time later than before.
TEST_F(PlanSchedule, APickupPutsTheSectionsOnTheSongsBarLines) {
  prep::PrepareOptions pickup;
  pickup.pickupBeats = 1;
  PrepareLoadQueue(Song(6, 480), "2:intro,4:A,6:ending", Brand::Roland, pickup);
  EXPECT_EQ(rep_.measures, 6);
  EXPECT_EQ(rep_.leadInMeasures, 1);
  EXPECT_EQ(rep_.silenceBeats, 3);
  std::vector<int32_t> notes;
  for (const Msg& m : LineMsgs())
    if (m.status == 0x90) notes.push_back(m.timeMs);
  // Measure n of the song begins 2000 ms after measure n - 1, from 2000 ms.
  EXPECT_EQ(notes, (std::vector<int32_t>{2000, 4000, 6000, 8000, 10000, 12000}));
  const std::vector<Msg> markers = Markers();
  ASSERT_EQ(markers.size(), 7u);  // the lead-in's and one for each measure
  for (std::size_t i = 0; i < markers.size(); ++i)
    EXPECT_EQ(markers[i].timeMs, static_cast<int32_t>(i) * 2000) << "marker " << i;
  EXPECT_EQ(markers[2], (Msg{P, 66, 0, 4000, 3}));   // intro at measure 2
  EXPECT_EQ(markers[4], (Msg{P, 0, 0, 8000, 5}));    // A at measure 4
  EXPECT_EQ(markers[6], (Msg{P, 74, 0, 12000, 7}));  // ending at measure 6
  const std::vector<Msg> starts = WithStatus(0xFA);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].timeMs, 3999);  // just before measure 2's note
}

TEST_F(PlanSchedule, ALongSongStopsItsMarkersAtMeasure499AndSaysSo) {
  PrepareLoadQueue(Song(620), "2:intro,4:A,499:ending,520:B,600:ending", Brand::Yamaha);
  const std::vector<std::string> lines = rep_.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "the plan goes past measure 499, where Volbren's markers end: 2 entries from "
                      "520:B on left out; the keyboard goes on from 499:ending to the end"),
            lines.end());
  const std::vector<Msg> markers = Markers();
  ASSERT_EQ(markers.size(), 499u);
  EXPECT_EQ(markers.back().tag, 33 * 1000 + 499);
  EXPECT_EQ(markers.back().timeMs, 498 * 2000);
  EXPECT_EQ(state.compiler.MsTagCount, 499);
}

}  // namespace
