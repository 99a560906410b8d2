// Where the JACK output takes each cycle to begin: the server's estimate while
// it is plausible, and otherwise the server's clock carried on over the
// driver's period grid, on a simulated driver whose cycles begin on an exact
// grid that a stall moves.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "quenta/devices/jack/CycleClock.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kFrames = 256;
constexpr int64_t kUs = 1000;
constexpr int64_t kPeriodNs = int64_t{kFrames} * 1'000'000'000 / kRate;

// A driver on an exact grid from `gridNs`; each callback learns of its cycle
// a little after it began (0 to 60 us, in a fixed pattern that reaches 0).
struct Driver {
  int64_t gridNs = 5'000'000'000;
  uint32_t frameCount = 0;
  int64_t biasNs = -30 * kUs;  // the server's estimate less the true start, once settled
  int cycle = 0;

  int64_t TrueStart() const { return gridNs + int64_t{cycle} * kPeriodNs; }
  CycleReading Settled() const {
    CycleReading r;
    r.estimated = true;
    r.startNs = TrueStart() + biasNs;
    r.nextNs = r.startNs + kPeriodNs;
    r.driverStartNs = TrueStart() + (cycle * 37 % 7) * 10 * kUs;
    r.frameCount = frameCount;
    r.frames = kFrames;
    r.rate = kRate;
    return r;
  }
  void Next() {
    ++cycle;
    frameCount += kFrames;
  }
  // The server stops for `ns`; the driver then begins a new grid.
  void Stall(int64_t ns) { gridNs += ns; }
};

TEST(CycleClock, BelievesAPlausibleEstimate) {
  struct Case {
    const char* what;
    int64_t lagNs;   // the driver's start after the estimate's
    int64_t spanNs;  // the estimate's span
    bool believed;
  };
  const Case cases[] = {
      {"on time", 50 * kUs, kPeriodNs, true},
      {"estimate a little after the driver's start", -40 * kUs, kPeriodNs, true},
      {"callback three periods late", 3 * kPeriodNs, kPeriodNs, true},
      {"recovering from a hiccup: 30 ms off, 5% long", 30'000 * kUs, kPeriodNs * 105 / 100, true},
      {"after a stall: 1.5 s behind", 1'500'000 * kUs, kPeriodNs * 27 / 10, false},
      {"overshooting: 300 ms ahead", -300'000 * kUs, kPeriodNs, false},
      {"span far off", 50 * kUs, kPeriodNs * 2, false},
  };
  for (const Case& c : cases) {
    CycleReading r;
    r.estimated = true;
    r.startNs = 9'000'000'000;
    r.nextNs = r.startNs + c.spanNs;
    r.driverStartNs = r.startNs + c.lagNs;
    r.frames = kFrames;
    r.rate = kRate;
    CycleClock clock;
    const int64_t start = clock.StartNs(r);
    EXPECT_EQ(clock.OnEstimate(), c.believed) << c.what;
    if (c.believed) {
      EXPECT_EQ(start, r.startNs) << c.what;
    }
  }
}

TEST(CycleClock, CarriesTheServersClockOverAStallOnTheNewGrid) {
  Driver driver;
  CycleClock clock;
  for (int i = 0; i < 400; ++i, driver.Next())
    ASSERT_EQ(clock.StartNs(driver.Settled()), driver.TrueStart() + driver.biasNs);
  ASSERT_TRUE(clock.OnEstimate());

  driver.Stall(1'500'000'000);
  // For seconds after the stall the estimate still counts from before it.
  for (int i = 0; i < 300; ++i, driver.Next()) {
    CycleReading r = driver.Settled();
    r.startNs -= 1'500'000'000 - int64_t{i} * 9'000 * kUs / 2;
    r.nextNs = r.startNs + kPeriodNs * 27 / 10;
    const int64_t start = clock.StartNs(r);
    EXPECT_FALSE(clock.OnEstimate());
    // The first cycles after the stall know the new grid from few
    // callbacks; a few periods on it holds.
    const int64_t error = start - (driver.TrueStart() + driver.biasNs);
    EXPECT_LE(std::abs(error), (i < 14 ? 40 : 5) * kUs) << "cycle " << i << " after the stall";
  }

  // The estimate settles again: believed once it has agreed for a while.
  int believedAfter = -1;
  for (int i = 0; i < 40; ++i, driver.Next()) {
    const CycleReading r = driver.Settled();
    const int64_t start = clock.StartNs(r);
    if (clock.OnEstimate() && believedAfter < 0) believedAfter = i;
    EXPECT_LE(std::abs(start - r.startNs), 1 * kUs);
  }
  EXPECT_GE(believedAfter, 10);
  EXPECT_LE(believedAfter, 20);
}

// PipeWire's library now and then runs a callback before the cycle's times
// are published: it reads the last cycle's again, and the next callback
// skips one.
TEST(CycleClock, ACycleReadBeforeItsTimesArePublishedFollowsTheLastOne) {
  Driver driver;
  CycleClock clock;
  for (int i = 0; i < 20; ++i, driver.Next()) clock.StartNs(driver.Settled());
  const CycleReading late = driver.Settled();
  EXPECT_EQ(clock.StartNs(late), late.startNs);
  driver.Next();
  EXPECT_EQ(clock.StartNs(late), driver.TrueStart() + driver.biasNs);  // read again: stale
  EXPECT_TRUE(clock.Stale());
  EXPECT_EQ(clock.NextNs(), 0);
  driver.Next();
  const CycleReading next = driver.Settled();
  EXPECT_EQ(clock.StartNs(next), next.startNs);
  EXPECT_FALSE(clock.Stale());
  EXPECT_EQ(clock.NextNs(), next.nextNs);
}

}  // namespace
