// The demo song examples/Output.mid, loaded as a user loads it and compiled
// for each keyboard family. The expectations are worked out by hand from
// the song's generator: 4/4 at 120 beats per minute, Division 480, one
// marker at the start of every measure (2000 ms apart):
//   56 56 | 53 62 | 57 62 62 61 | 58 62 62 61 | 59 62 | 55 | 60 62 62 61 | 54 62 | 51
// each marker note lasting 120 ticks (note off velocity 64).
#include <gtest/gtest.h>

#include <vector>

#include "tests/compile/CompileFixture.h"
#include "ui/commands/LoadCommand.h"

namespace {

class DemoSongTest : public CompileTest {
 protected:
  void LoadAndQueue(Brand brand) {
    ctx.songPath = VOLBREN_EXAMPLES_DIR "/Output.mid";
    LoadCommand(ctx);
    ASSERT_EQ(state.song.ItemCount, 482) << Status();
    state.settings.brand = brand;
    QueueCommand(ctx);
    ASSERT_EQ(Status(), "Ready");
  }
  // The line messages of the markers: program changes, passes and stops on
  // channel 10 and the tag carriers.
  std::vector<Msg> MarkerMsgs() const {
    std::vector<Msg> out;
    for (const Msg& m : LineMsgs())
      if (m.tag % 1000 != 0) out.push_back(m);
    return out;
  }
  bool Has(const Msg& want) const {
    for (const Msg& m : LineMsgs())
      if (m == want) return true;
    return false;
  }
};

constexpr int16_t P = 0xC9;  // program change, channel 10
constexpr int16_t N = 0x99;  // marker note passed on
constexpr int16_t S = 0xFC;  // stop

struct Expect {
  int16_t status;
  int16_t data1, data2;
};

// Roland, Korg, Yamaha messages of the 22 markers (intro 1, ending 1,
// "Korg Fill" clear), and the Yamaha sections (-1 for none).
struct MarkerRow {
  Expect roland, korg, yamaha;
  int yamahaSection;
};
const MarkerRow kDemoMarkers[] = {
    {{N, 56, 100}, {N, 56, 100}, {N, 56, 100}, -1},  // count-in
    {{N, 56, 100}, {N, 56, 100}, {N, 56, 100}, -1},
    {{P, 66, 0}, {P, 80, 0}, {P, 82, 0}, 0},  // intro: starts the performance
    {{N, 62, 0}, {N, 62, 0}, {N, 62, 0}, -1},
    {{P, 0, 0}, {P, 83, 0}, {P, 0, 0}, 8},  // main A
    {{N, 62, 0}, {N, 62, 0}, {N, 62, 0}, -1},
    {{N, 62, 0}, {N, 62, 0}, {N, 62, 0}, -1},
    {{P, 88, 0}, {N, 61, 100}, {P, 0, 0}, 16},  // fill on main A
    {{P, 1, 0}, {P, 84, 0}, {P, 1, 0}, 9},      // main B
    {{N, 62, 0}, {N, 62, 0}, {N, 62, 0}, -1},
    {{N, 62, 0}, {N, 62, 0}, {N, 62, 0}, -1},
    {{P, 96, 0}, {N, 61, 100}, {P, 1, 0}, 17},  // fill on main B
    {{P, 8, 0}, {P, 85, 0}, {P, 8, 0}, 10},     // main C
    {{N, 62, 0}, {N, 62, 0}, {N, 62, 0}, -1},
    {{P, 84, 0}, {P, 91, 0}, {P, 91, 0}, 24},  // break
    {{P, 9, 0}, {P, 86, 0}, {P, 9, 0}, 11},    // main D
    {{N, 62, 0}, {N, 62, 0}, {N, 62, 0}, -1},
    {{N, 62, 0}, {N, 62, 0}, {N, 62, 0}, -1},
    {{P, 97, 0}, {N, 61, 100}, {P, 9, 0}, 19},  // fill on main D
    {{P, 74, 0}, {P, 92, 0}, {P, 92, 0}, 32},   // chosen ending 1
    {{N, 62, 0}, {N, 62, 0}, {N, 62, 0}, -1},
    {{S, 0, 0}, {S, 0, 0}, {S, 0, 0}, -1},  // stop
};

TEST_F(DemoSongTest, MarkersOfEachFamily) {
  for (Brand brand : {Brand::Roland, Brand::Korg, Brand::Yamaha}) {
    win.enable(ids::kQueue, true);
    LoadAndQueue(brand);
    const std::vector<Msg> markers = MarkerMsgs();
    ASSERT_EQ(markers.size(), std::size(kDemoMarkers)) << static_cast<int>(brand);
    for (std::size_t i = 0; i < markers.size(); ++i) {
      const MarkerRow& row = kDemoMarkers[i];
      const Expect& e = brand == Brand::Roland ? row.roland
                        : brand == Brand::Korg ? row.korg
                                               : row.yamaha;
      const int32_t count = static_cast<int32_t>(i) + 1;
      int32_t tag = count;
      if (brand == Brand::Yamaha && row.yamahaSection >= 0) tag += (row.yamahaSection + 1) * 1000;
      EXPECT_EQ(markers[i], (Msg{e.status, e.data1, e.data2, static_cast<int32_t>(i) * 2000, tag}))
          << "marker " << count << " brand " << static_cast<int>(brand);
    }
    EXPECT_EQ(state.compiler.PreStartCount, 2);
    EXPECT_EQ(state.compiler.StartPos, (std::vector<int32_t>{2}));
  }
}

TEST_F(DemoSongTest, LinesClockAndClosing) {
  LoadAndQueue(Brand::Roland);
  // Set-up at tick 0, in list order: controllers, programs, the first
  // marker, then the tempo line (time 0: no tempo tag).
  const std::vector<Msg> lines = LineMsgs();
  ASSERT_EQ(lines.size(), 482u);
  const std::vector<Msg> head(lines.begin(), lines.begin() + 11);
  const std::vector<Msg> expectedHead{
      {0xB0, 0, 0, 0, 0},   {0xB1, 10, 56, 0, 0},  {0xB0, 10, 64, 0, 0}, {0xB2, 10, 72, 0, 0},
      {0xB0, 91, 40, 0, 0}, {0xB2, 91, 48, 0, 0},  {0xC0, 0, 0, 0, 0},   {0xC2, 4, 0, 0, 0},
      {0xC1, 33, 0, 0, 0},  {0x99, 56, 100, 0, 1}, {0xFF, 120, 0, 0, 0}};
  EXPECT_EQ(head, expectedHead);

  EXPECT_TRUE(Has({0x89, 56, 64, 124, 0}));     // marker note off: tick 120, no lead
  EXPECT_TRUE(Has({0x92, 48, 80, 4000, 0}));    // chord of measure 2
  EXPECT_TRUE(Has({0x82, 48, 64, 5988, 0}));    // its note off at tick 5750, 1 ms early
  EXPECT_TRUE(Has({0x91, 36, 100, 4000, 0}));   // bass
  EXPECT_TRUE(Has({0x81, 36, 64, 4457, 0}));    // tick 4280: 4458 ms less the lead
  EXPECT_TRUE(Has({0xE0, 0, 80, 11749, 0}));    // bend at tick 11280: 1749.99 truncated
  EXPECT_TRUE(Has({0xB0, 64, 127, 20000, 0}));  // sustain on
  EXPECT_TRUE(Has({0xB0, 64, 0, 23968, 0}));    // and off at tick 23010

  // The last line is the stop marker's note off at tick 40440 (42,124 ms);
  // the clock runs to the first clock past 70,124 ms.
  EXPECT_EQ(state.compiler.LastTime, 42124);
  const std::vector<Msg> clocks = WithStatus(0xF8);
  ASSERT_EQ(clocks.size(), 3367u);
  EXPECT_EQ(clocks.back().timeMs, 70125);
  EXPECT_EQ(WithStatus(0xFA), (std::vector<Msg>{{0xFA, 0, 0, 3999, 0}}));
  EXPECT_EQ(ctl.queued.back(), (Msg{0xFC, 0, 0, 70145, 0}));
  EXPECT_EQ(ctl.queued.size(), 482u + 3367u + 1u + 1u);
  EXPECT_EQ(ctl.sent.size(), 8u);  // Roland set-up
}

}  // namespace
