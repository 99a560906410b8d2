#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "quenta/devices/FramePlacer.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kPeriod = 256;
constexpr uint32_t kLatency = kPeriod + 144;  // one period plus 3 ms
constexpr uint64_t kStartUs = 7'000'000'000;
constexpr uint32_t kStartFrame = 4'294'000'000;  // wraps during the run

// Plays a message every millisecond through a placer fed like the JACK
// process callback: cycles wake on the dummy driver's 5333/5333/5334 us
// rhythm plus `wakeLateUs(cycle)`, each message is handed over
// `handLateUs(message)` after its due time. Returns the absolute frame of
// every message, in order.
template <class WakeLate, class HandLate>
std::vector<uint32_t> Play(int messages, WakeLate wakeLateUs, HandLate handLateUs) {
  FramePlacer placer(kRate, kLatency, 24);
  std::deque<uint64_t> ring;  // due times handed over, not yet placed
  std::vector<uint32_t> frames;
  int next = 0;
  for (uint64_t cycle = 0; frames.size() < static_cast<std::size_t>(messages); ++cycle) {
    const uint64_t nowUs = kStartUs + cycle * 16000 / 3 + wakeLateUs(cycle);
    const uint32_t cycleFrame = kStartFrame + static_cast<uint32_t>(cycle) * kPeriod;
    for (; next < messages; ++next) {
      const uint64_t dueUs = kStartUs + 2000 + static_cast<uint64_t>(next) * 1000;
      if (dueUs + handLateUs(next) > nowUs) break;
      ring.push_back(dueUs);
    }
    placer.BeginCycle(cycleFrame, nowUs);
    int32_t last = 0;
    while (!ring.empty()) {
      const int32_t offset = placer.OffsetOf(ring.front());
      if (offset >= static_cast<int32_t>(kPeriod)) break;
      const int32_t at = std::max(offset, last);
      placer.Placed(ring.front(), offset, at);
      frames.push_back(cycleFrame + static_cast<uint32_t>(at));
      ring.pop_front();
      last = at;
    }
  }
  return frames;
}

// Intervals further than one frame from the scheduled 48 frames.
std::vector<int> WrongIntervals(const std::vector<uint32_t>& frames) {
  std::vector<int> wrong;
  for (std::size_t i = 1; i < frames.size(); ++i) {
    const int32_t got = static_cast<int32_t>(frames[i] - frames[i - 1]);
    if (std::abs(got - 48) > 1) wrong.push_back(static_cast<int>(i));
  }
  return wrong;
}

TEST(FramePlacer, IntervalsStayExactUnderWakeAndHandOverJitter) {
  struct Case {
    const char* name;
    uint64_t wakeJitterUs;  // spread of the callbacks' wake-up delay
    uint64_t handJitterUs;  // spread of the player's hand-over delay
  };
  for (const Case& c : {Case{"punctual", 0, 0}, Case{"player wakes late", 0, 2400},
                        Case{"callbacks wake late", 450, 0}, Case{"both", 450, 2000}}) {
    // A fixed pseudo-random spread: the same run every time.
    const auto spread = [](uint64_t i, uint64_t range) {
      return range == 0 ? 0 : (i * 2654435761u >> 7) % range;
    };
    const auto frames = Play(
        3000, [&](uint64_t cycle) { return spread(cycle, c.wakeJitterUs); },
        [&](int msg) { return spread(static_cast<uint64_t>(msg) + 17, c.handJitterUs); });
    EXPECT_TRUE(WrongIntervals(frames).empty()) << c.name;
  }
}

TEST(FramePlacer, AHandOverLaterThanTheMarginShiftsOnceAndKeepsTheSpacing) {
  // The player stalls for 6 ms from message 500 on and then hands over the
  // held-up messages at once: they move later as one shift, no interval
  // after the first of them is wrong, and the anchor returns to the measured
  // position a frame per message.
  const auto frames = Play(
      3000, [](uint64_t) { return uint64_t{0}; },
      [](int msg) {
        return msg >= 500 && msg < 506 ? static_cast<uint64_t>(506 - msg) * 1000 : 0;
      });
  const auto wrong = WrongIntervals(frames);
  ASSERT_EQ(wrong.size(), 1u);
  EXPECT_EQ(wrong[0], 500);
  const int32_t late = static_cast<int32_t>(frames[500] - frames[499]) - 48;
  EXPECT_GT(late, 0);
  // Back on the schedule of the first 500 messages at the end.
  const uint32_t expectedLast = frames[0] + 2999 * 48;
  EXPECT_LE(std::abs(static_cast<int32_t>(frames[2999] - expectedLast)), 24 + 1);
}

}  // namespace
