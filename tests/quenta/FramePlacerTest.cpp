// The JACK output's per-cycle work (RunCycle, the function its process
// callback runs) on a simulated server: cycles every period on an exact
// clock, the player handing each message over at its due time, a lead ahead
// of it, or late, and server stalls during which no cycle runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "quenta/devices/jack/JackCycle.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr int64_t kMs = 1'000'000;
constexpr int64_t kMarginNs = 1 * kMs;
constexpr int64_t kT0 = 7'000 * kMs;

// Remembers where each message landed, as the time its frame sounds.
class Recorder : public CycleSink {
 public:
  uint8_t* Reserve(uint32_t offset, std::size_t size) override {
    if (size > sizeof(Landed::bytes) || offset < lastOffset_) return nullptr;
    lastOffset_ = offset;
    landed.push_back({cycle_.startNs + static_cast<int64_t>(offset) * 1'000'000'000 / kRate, {}});
    return landed.back().bytes;
  }
  void Clear() override {}  // each landed message is kept as it sounds
  void BeginCycle(const CycleTime& cycle) {
    cycle_ = cycle;
    lastOffset_ = 0;
  }
  struct Landed {
    int64_t soundNs;
    uint8_t bytes[4];
  };
  std::vector<Landed> landed;

 private:
  CycleTime cycle_;
  uint32_t lastOffset_ = 0;
};

struct Sim {
  uint32_t period = 256;
  uint32_t periodAfter = 256;  // the buffer size from `changeAtNs` on
  int64_t changeAtNs = INT64_MAX;
  int64_t stallFromNs = INT64_MAX;  // no cycle runs in [stallFrom, stallFrom + stall)
  int64_t stallNs = 0;
  int64_t playerLateFromNs = INT64_MAX;  // messages due in [from, from + late) are handed
  int64_t playerLateNs = 0;              // over at from + late (a stalled player)
  int64_t leadNs = 0;                    // the player hands messages over this early
};

struct Result {
  std::vector<int64_t> dueNs;    // each message's due time
  std::vector<int64_t> soundNs;  // where it landed
  int64_t latencyNs = 0;         // the placer's latency at the end
  int64_t resumeNs = 0;          // the first cycle start after the stall
};

// Plays one message a millisecond for `ms` milliseconds (byte = index).
Result Play(const Sim& sim, int ms) {
  OutRings rings(1 << 16);
  FramePlacer placer(kRate, sim.period, kMarginNs);
  Recorder rec;
  Result r;
  int next = 0;
  int64_t startNs = kT0;
  const int64_t endNs = kT0 + (ms + 200) * kMs;
  while (startNs < endNs) {
    const uint32_t frames = startNs >= sim.changeAtNs ? sim.periodAfter : sim.period;
    const int64_t lengthNs = static_cast<int64_t>(frames) * 1'000'000'000 / kRate;
    const bool stalled = startNs >= sim.stallFromNs && startNs < sim.stallFromNs + sim.stallNs;
    if (!stalled) {
      if (r.resumeNs == 0 && startNs >= sim.stallFromNs) r.resumeNs = startNs;
      // The callback runs just after its cycle began; the player has handed
      // over everything due by then.
      const int64_t callbackNs = startNs + 50'000;
      for (; next < ms; ++next) {
        const int64_t due = kT0 + 3 * kMs + next * kMs;
        int64_t handed = due - sim.leadNs;
        if (due >= sim.playerLateFromNs && due < sim.playerLateFromNs + sim.playerLateNs)
          handed = sim.playerLateFromNs + sim.playerLateNs;
        if (handed > callbackNs) break;
        const uint8_t byte = static_cast<uint8_t>(next);
        EXPECT_TRUE(rings.Write(Producer::kPlayer, &byte, 1, due));
        r.dueNs.push_back(due);
      }
      const CycleTime cycle{startNs, frames, kRate};
      rec.BeginCycle(cycle);
      RunCycle(cycle, placer, rings, rec);
    }
    startNs += lengthNs;
  }
  for (std::size_t i = 0; i < rec.landed.size(); ++i) {
    EXPECT_EQ(rec.landed[i].bytes[0], static_cast<uint8_t>(i)) << "out of order at " << i;
    r.soundNs.push_back(rec.landed[i].soundNs);
  }
  r.latencyNs = placer.LatencyNs();
  return r;
}

constexpr int64_t kFrameNs = 1'000'000'000 / kRate;

TEST(FramePlacer, PlacesEveryMessageOnTheAbsoluteScheduleAfterStallsOfAnyLength) {
  struct Case {
    const char* name;
    Sim sim;
    int64_t lateFromNs, lateToNs;  // due times that may land late
  };
  const int64_t at = kT0 + 500 * kMs;
  const Case cases[] = {
      {"on time", {}, 0, 0},
      {"player late by less than a period",
       {.playerLateFromNs = at, .playerLateNs = 3 * kMs},
       at,
       at + 3 * kMs},
      {"player late by 0.15 s",
       {.playerLateFromNs = at, .playerLateNs = 150 * kMs},
       at,
       at + 150 * kMs},
      {"server stalled 0.15 s",
       {.stallFromNs = at, .stallNs = 150 * kMs},
       at - 10 * kMs,
       at + 150 * kMs},
      {"server stalled 1.5 s",
       {.stallFromNs = at, .stallNs = 1500 * kMs},
       at - 10 * kMs,
       at + 1500 * kMs},
      {"server stalled 3 s",
       {.stallFromNs = at, .stallNs = 3000 * kMs},
       at - 10 * kMs,
       at + 3000 * kMs},
  };
  // Handed over at the due time, or a lead ahead as the JACK device asks.
  for (const int64_t lead : {int64_t{0}, FramePlacer::LeadNs(2048, kRate)})
    for (Case c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", lead " << lead << " ns");
      c.sim.leadNs = lead;
      const Result r = Play(c.sim, 4000);
      ASSERT_EQ(r.soundNs.size(), r.dueNs.size());
      ASSERT_EQ(r.dueNs.size(), 4000u);
      const int64_t latency = 256 * 1'000'000'000LL / kRate + kMarginNs;
      EXPECT_EQ(r.latencyNs, latency);
      const int64_t period = 256 * kFrameNs;
      int late = 0;
      for (std::size_t i = 0; i < r.dueNs.size(); ++i) {
        const int64_t error = r.soundNs[i] - (r.dueNs[i] + latency);
        // Never early, and late only when due during the stall (or within a
        // period after it): everything else within a frame of its schedule.
        EXPECT_GE(error, -kFrameNs) << i;
        const bool mayBeLate = r.dueNs[i] >= c.lateFromNs && r.dueNs[i] <= c.lateToNs + period;
        if (!mayBeLate) {
          EXPECT_LE(std::llabs(error), kFrameNs) << "message " << i;
        } else {
          late += error > kFrameNs;
        }
        if (i > 0) {
          EXPECT_GE(r.soundNs[i], r.soundNs[i - 1]) << i;
        }
      }
      if (c.lateToNs > c.lateFromNs) {
        EXPECT_GT(late, 0);
      }
    }
}

TEST(FramePlacer, APeriodChangeMovesNothingWhenMessagesComeALeadAhead) {
  struct Case {
    uint32_t period, periodAfter;
  };
  const Case cases[] = {{256, 1024}, {256, 2048}, {64, 2048}, {1024, 256}, {2048, 2048}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.period << " -> " << c.periodAfter << " frames");
    Sim sim;
    sim.period = c.period;
    sim.periodAfter = c.periodAfter;
    sim.changeAtNs = kT0 + 1000 * kMs;
    sim.leadNs = FramePlacer::LeadNs(std::max<uint32_t>(c.period, 2048), kRate);
    const Result r = Play(sim, 3000);
    ASSERT_EQ(r.soundNs.size(), 3000u);
    // The latency of the open-time period holds for every message, the
    // change's first long cycle included.
    const int64_t latency = static_cast<int64_t>(c.period) * 1'000'000'000 / kRate + kMarginNs;
    EXPECT_EQ(r.latencyNs, latency);
    int offSchedule = 0;
    for (std::size_t i = 0; i < r.dueNs.size(); ++i)
      offSchedule += std::llabs(r.soundNs[i] - r.dueNs[i] - latency) > kFrameNs;
    EXPECT_EQ(offSchedule, 0);
  }
}

TEST(FramePlacer, WithoutALeadTheChangesFirstLongCycleIsLate) {
  // What the lead is for: handed over at their due times, the messages of
  // the first long cycle reach the ring after its work ran.
  Sim sim;
  sim.changeAtNs = kT0 + 1000 * kMs;
  sim.periodAfter = 1024;
  const Result r = Play(sim, 3000);
  ASSERT_EQ(r.soundNs.size(), 3000u);
  const int64_t latency = 256 * 1'000'000'000LL / kRate + kMarginNs;
  int late = 0;
  for (std::size_t i = 0; i < r.dueNs.size(); ++i)
    late += r.soundNs[i] - r.dueNs[i] - latency > kFrameNs;
  EXPECT_GT(late, 0);
}

TEST(FramePlacer, DroppedBacklogMakesRoomForWhatIsSentAfterIt) {
  OutRings rings(1 << 12);
  FramePlacer placer(kRate, 256, kMarginNs);
  // A backlog of late song messages, then Stop: dropped, FC and the first
  // All Notes Off sent from the dialog's thread.
  for (uint8_t i = 0; i < 20; ++i) rings.Write(Producer::kPlayer, &i, 1, kT0 - 500 * kMs + i);
  rings.DropPending();
  const uint8_t fc = 0xFC, cc[3] = {0xB0, 123, 0};
  rings.Write(Producer::kDialog, &fc, 1, kT0);
  rings.Write(Producer::kDialog, cc, 3, kT0);
  Recorder rec;
  const CycleTime cycle{kT0 - 2 * kMs, 256, kRate};
  rec.BeginCycle(cycle);
  EXPECT_EQ(RunCycle(cycle, placer, rings, rec), 0u);  // not due in this cycle yet
  const CycleTime next{cycle.startNs + 256 * kFrameNs, 256, kRate};
  rec.BeginCycle(next);
  EXPECT_EQ(RunCycle(next, placer, rings, rec), 2u);
  ASSERT_EQ(rec.landed.size(), 2u);
  EXPECT_EQ(rec.landed[0].bytes[0], 0xFC);
  EXPECT_EQ(rec.landed[1].bytes[0], 0xB0);
  EXPECT_LE(std::llabs(rec.landed[0].soundNs - kT0 - placer.LatencyNs()), kFrameNs);
  EXPECT_TRUE(rings.Empty());
}

}  // namespace
