/*
 * Checks what Queue schedules around a song: a MIDI clock train (0xF8) from zero to past the end,
 * Starts (0xFA) at starting measures, and a closing Stop (0xFC) one clock after the train. It also
 * checks each brand's set-up, which goes to ctl.sent at once rather than into ctl.queued. The
 * expected numbers work out to 2,000 ms a measure and one clock every 2,000/96 ms, truncated to
 * whole milliseconds.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/compile/CompileFixture.h"

namespace {

TEST_F(CompileTest, ClockTrainRunsFourteenMeasuresPastTheLastLine) {
  state.settings.brand = Brand::Yamaha;
  Line(57600, 1, 5, 0, 1);  // 30 measures: 60,000 ms
  Marker(57600, 51);        // the last line is a marker with a tag
  Queue();
  // 4,224 clocks span 88,000 ms, one every 20.83 ms. The train runs fourteen 2,000 ms measures
  // past the last line's 60,000 ms and ends with the first clock beyond 88,000, which is index
  // 4225 at 88,020.
  const std::vector<Msg> clocks = WithStatus(0xF8);
  ASSERT_EQ(clocks.size(), 4226u);
  const std::vector<int32_t> firstTimes{0, 20, 41, 62, 83};
  for (std::size_t k = 0; k < firstTimes.size(); ++k) EXPECT_EQ(clocks[k].timeMs, firstTimes[k]);
  EXPECT_EQ(clocks[4224].timeMs, 88000);
  EXPECT_EQ(clocks[4225].timeMs, 88020);
  for (const Msg& m : clocks) ASSERT_EQ(m.tag, 0);
  // The marker is a stop at 60,000 ms; the final stop follows the clock.
  EXPECT_EQ(ctl.queued.back(), (Msg{0xFC, 0, 0, 88041, 0}));
  EXPECT_EQ(ctl.queued.size(), 2u + 4226u + 1u + 1u);  // lines, clocks, one start, stop
}

// With no lines, the train still covers fourteen measures from zero (28,000 ms), and no Start is
// queued.
TEST_F(CompileTest, WithoutLinesTheClockStartsFromZero) {
  Queue();
  const std::vector<Msg> clocks = WithStatus(0xF8);
  ASSERT_EQ(clocks.size(), 1346u);  // up to 28,020 ms, the first past 28,000
  EXPECT_EQ(clocks.back().timeMs, 28020);
  EXPECT_EQ(ctl.queued.back(), (Msg{0xFC, 0, 0, 28041, 0}));
  EXPECT_TRUE(WithStatus(0xFA).empty());
  EXPECT_EQ(Status(), "Ready");
}

TEST_F(CompileTest, EndBeforeZeroQueuesNoClock) {
  state.events.add("-99999:1:005;000;01;");  // -104,165 ms
  Queue();
  EXPECT_TRUE(WithStatus(0xF8).empty());
  // An end before zero gives no clock at all and puts the Stop at 0 ms.
  EXPECT_EQ(ctl.queued.back(), (Msg{0xFC, 0, 0, 0, 0}));
}

class StartTest : public CompileTest {
 protected:
  // Places one marker per key at the start of successive measures, 1,920 ticks apart, so that
  // measure n begins at n × 2,000 ms.
  void MarkersPerMeasure(std::initializer_list<int> keys) {
    long tick = 0;
    for (int key : keys) {
      Marker(tick, key);
      tick += 1920;
    }
  }
  std::vector<int32_t> StartTimes() const {
    std::vector<int32_t> out;
    for (const Msg& m : WithStatus(0xFA)) {
      EXPECT_EQ(m.tag, 0);
      out.push_back(m.timeMs);
    }
    return out;
  }
};

// Two measures before the starting marker put the Start at 4,000 ms less one, which is 3,999.
TEST_F(StartTest, FirstStartJustBeforeTheStartingMeasure) {
  state.settings.brand = Brand::Roland;
  MarkersPerMeasure({56, 56, 57});
  Queue();
  EXPECT_EQ(StartTimes(), (std::vector<int32_t>{3999}));
}

// At measure zero the same one-millisecond lead would be negative, so the Start is expected at 0.
TEST_F(StartTest, StartAtMeasureZeroIsNotNegative) {
  MarkersPerMeasure({57, 58});
  Queue();
  EXPECT_EQ(StartTimes(), (std::vector<int32_t>{0}));
}

TEST_F(StartTest, IntroMarkersAddStartsOnceEach) {
  // 53 at count 3 starts the performance (already started there), 53 at
  // count 11 adds a start at measure 10.
  MarkersPerMeasure({56, 56, 53, 58, 58, 58, 58, 58, 58, 58, 53});
  Queue();
  EXPECT_EQ(state.compiler.StartPos, (std::vector<int32_t>{2, 10}));
  EXPECT_EQ(StartTimes(), (std::vector<int32_t>{3999, 19999}));
}

// When no marker starts the performance, no Start is queued and the status still reads Ready.
TEST_F(StartTest, NoStartWithoutAStartingMarker) {
  MarkersPerMeasure({56, 54, 56});
  Queue();
  EXPECT_TRUE(StartTimes().empty());
  EXPECT_EQ(Status(), "Ready");
}

// The expected order puts the lines first, then the clocks, then the Starts, with the Stop last.
TEST_F(StartTest, ScheduleOrderLinesClocksStartsStop) {
  MarkersPerMeasure({57});
  Queue();
  ASSERT_GE(ctl.queued.size(), 4u);
  EXPECT_EQ(ctl.queued.front().status, 0xC9);
  EXPECT_EQ(ctl.queued[1].status, 0xF8);
  EXPECT_EQ(ctl.queued[ctl.queued.size() - 2].status, 0xFA);
  EXPECT_EQ(ctl.queued.back().status, 0xFC);
}

TEST_F(CompileTest, RolandSetUpIsSentAtOnce) {
  state.settings.brand = Brand::Roland;
  Queue();
  const std::vector<std::pair<int, int>> expected{{0xB4, 0}, {0xB4, 32}, {0xB6, 0}, {0xB6, 32},
                                                  {0xB7, 0}, {0xB7, 32}, {0xB8, 0}, {0xB8, 32}};
  const std::vector<int> values{0, 4, 1, 4, 2, 4, 3, 4};
  ASSERT_EQ(ctl.sent.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(ctl.sent[i].status, expected[i].first) << i;
    EXPECT_EQ(ctl.sent[i].data1, expected[i].second) << i;
    EXPECT_EQ(ctl.sent[i].data2, values[i]) << i;
  }
}

// The Fx text gives a digit n, capped at 9. The first pair of controller messages carries n and
// the second pair carries n + 1. Text that yields no digit above zero sends nothing. "12" is
// rewritten to "9", and every other text stays as typed.
TEST_F(CompileTest, KorgSetUpCarriesTheFxDigit) {
  struct Case {
    const char* fx;
    int n;  // 0: nothing sent
    const char* fxAfter;
  };
  const Case cases[] = {
      {"3", 3, "3"}, {"9", 9, "9"},   {"0", 0, "0"},  {"", 0, ""},
      {"x", 0, "x"}, {" 7", 7, " 7"}, {"12", 9, "9"}, {"-4", 0, "-4"},
  };
  state.settings.brand = Brand::Korg;
  for (const Case& c : cases) {
    ctl.sent.clear();
    win.setText(ids::kFx, c.fx);
    Queue();
    EXPECT_EQ(win.text(ids::kFx), c.fxAfter) << c.fx;
    if (c.n == 0) {
      EXPECT_TRUE(ctl.sent.empty()) << c.fx;
      continue;
    }
    ASSERT_EQ(ctl.sent.size(), 4u) << c.fx;
    EXPECT_EQ((std::vector<int>{ctl.sent[0].status, ctl.sent[0].data1, ctl.sent[0].data2}),
              (std::vector<int>{0xB7, 0, 121}));
    EXPECT_EQ((std::vector<int>{ctl.sent[1].status, ctl.sent[1].data1, ctl.sent[1].data2}),
              (std::vector<int>{0xB7, 32, c.n}));
    EXPECT_EQ((std::vector<int>{ctl.sent[2].status, ctl.sent[2].data1, ctl.sent[2].data2}),
              (std::vector<int>{0xB8, 0, 121}));
    EXPECT_EQ((std::vector<int>{ctl.sent[3].status, ctl.sent[3].data1, ctl.sent[3].data2}),
              (std::vector<int>{0xB8, 32, c.n + 1}));
  }
}

// Yamaha sends no set-up, whatever the Fx field holds.
TEST_F(CompileTest, YamahaSendsNoSetUp) {
  state.settings.brand = Brand::Yamaha;
  win.setText(ids::kFx, "5");
  Queue();
  EXPECT_TRUE(ctl.sent.empty());
}

}  // namespace
