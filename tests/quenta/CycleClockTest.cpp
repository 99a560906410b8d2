// Where the JACK output takes each cycle to begin (from its callbacks'
// wake-ups), and what each callback writes, on simulated servers: a driver on
// a grid whose callbacks wake a little late, calls a cycle twice, reads a
// cycle's counter late, stalls and then runs its late cycles back to back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "quenta/devices/jack/CycleClock.h"
#include "quenta/devices/jack/JackCycle.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kFrames = 256;
constexpr int64_t kUs = 1000;
constexpr int64_t kMs = 1'000'000;
constexpr int64_t kPeriodNs = int64_t{kFrames} * 1'000'000'000 / kRate;
constexpr int64_t kT0 = 5'000 * kMs;

CycleReading At(int64_t wakeNs, uint32_t frameCount) {
  return CycleReading{wakeNs, frameCount, kFrames, kRate};
}

// A callback of the simulated server: when it wakes, the counter it reads,
// and when its cycle truly began.
struct Call {
  int64_t wakeNs;
  uint32_t frameCount;
  int64_t trueStartNs;
};

// `n` cycles on the grid from `fromNs`, counter from `count`, each waking
// 20..80 us late in a fixed pattern.
void Steady(std::vector<Call>& calls, int n, int64_t fromNs, uint32_t count) {
  for (int i = 0; i < n; ++i) {
    const int64_t start = fromNs + i * kPeriodNs;
    calls.push_back({start + (20 + (i * 37 % 7) * 10) * kUs, count + i * kFrames, start});
  }
}

TEST(CycleClock, EachCallbackIsJudgedByTimeAsWellAsCount) {
  struct Case {
    const char* what;
    std::vector<Call> calls;
    int judged;  // the call judged
    CycleKind kind;
    int64_t maxErrorNs;  // of its start from the true one, and of every call after it
  };
  std::vector<Case> cases;
  {
    Case c{"steady: on the grid, a little after its start", {}, 100, CycleKind::kFresh, 80 * kUs};
    Steady(c.calls, 400, kT0, 0);
    cases.push_back(c);
  }
  {
    // jackd2 calls a late cycle twice, tens of microseconds apart; the
    // cycles after it are judged afresh, and a stall later is still seen.
    Case c{"a cycle called twice", {}, 51, CycleKind::kRepeat, 80 * kUs};
    Steady(c.calls, 51, kT0, 0);
    c.calls.push_back(
        {c.calls.back().wakeNs + 40 * kUs, c.calls.back().frameCount, c.calls.back().trueStartNs});
    Steady(c.calls, 100, kT0 + 51 * kPeriodNs, 51 * kFrames);
    Steady(c.calls, 100, kT0 + 1651 * kPeriodNs, 1651 * kFrames);
    cases.push_back(c);
  }
  {
    // PipeWire's library now and then runs a cycle before its counter is
    // published: it reads the last cycle's counter, a period later.
    Case c{"a new cycle reading the last one's counter", {}, 30, CycleKind::kFresh, 80 * kUs};
    Steady(c.calls, 30, kT0, 0);
    c.calls.push_back({kT0 + 30 * kPeriodNs + 30 * kUs, 29 * kFrames, kT0 + 30 * kPeriodNs});
    Steady(c.calls, 100, kT0 + 31 * kPeriodNs, 31 * kFrames);
    cases.push_back(c);
  }
  {
    // After a 1.5 s stall the driver runs its late cycles back to back, then
    // goes on on its grid: each is placed where it truly ran.
    Case c{"the first callback after a stall", {}, 40, CycleKind::kAfterGap, 80 * kUs};
    Steady(c.calls, 40, kT0, 0);
    const int64_t resume = kT0 + 40 * kPeriodNs + 1500 * kMs;
    for (int i = 0; i < 20; ++i)
      c.calls.push_back(
          {resume + i * 60 * kUs + 20 * kUs, (40 + i) * kFrames, resume + i * 60 * kUs});
    const int64_t grid = kT0 + 322 * kPeriodNs;  // the driver's grid, past the stall
    Steady(c.calls, 200, grid, 60 * kFrames);
    cases.push_back(c);
  }
  {
    Case c{"back-to-back cycles after a stall are part of the gap", cases.back().calls, 45,
           CycleKind::kAfterGap, 80 * kUs};
    cases.push_back(c);
  }
  {
    Case c{"the first cycle at the driver's pace after a stall", cases.back().calls, 60,
           CycleKind::kFresh, 80 * kUs};
    cases.push_back(c);
  }
  {
    // A wake-up late by 2 ms (a loaded machine) moves the grid only a little.
    Case c{"one wake-up 2 ms late", {}, 60, CycleKind::kFresh, 210 * kUs};
    Steady(c.calls, 200, kT0, 0);
    c.calls[60].wakeNs += 2 * kMs;
    cases.push_back(c);
  }
  {
    // A busy machine: most wake-ups come 100-190 us late, one in ten right
    // at the start. The estimate stays with the early ones in between.
    Case c{"wake-ups mostly late, now and then on time", {}, 20, CycleKind::kFresh, 40 * kUs};
    for (int i = 0; i < 400; ++i) {
      const int64_t start = kT0 + i * kPeriodNs;
      const int64_t late = i % 10 == 0 ? 10 * kUs : (100 + (i * 37 % 10) * 10) * kUs;
      c.calls.push_back({start + late, static_cast<uint32_t>(i) * kFrames, start});
    }
    cases.push_back(c);
  }
  {
    // The driver's grid moves later by two periods without a gap of three.
    Case c{"the grid moves by two periods", {}, 50, CycleKind::kFresh, 80 * kUs};
    Steady(c.calls, 50, kT0, 0);
    Steady(c.calls, 200, kT0 + 52 * kPeriodNs, 50 * kFrames);
    cases.push_back(c);
  }
  {
    // A sound card slower than the monotonic clock by 0.1 %: the grid is
    // followed, never frozen.
    Case c{"a slow sound card's grid", {}, 5000, CycleKind::kFresh, 100 * kUs};
    for (int i = 0; i < 6000; ++i) {
      const int64_t start = kT0 + i * kPeriodNs * 1001 / 1000;
      c.calls.push_back({start + (20 + (i * 37 % 7) * 10) * kUs, i * kFrames, start});
    }
    cases.push_back(c);
  }

  for (const Case& c : cases) {
    CycleClock clock;
    for (int i = 0; i < static_cast<int>(c.calls.size()); ++i) {
      const Call& call = c.calls[i];
      const int64_t start = clock.StartNs(At(call.wakeNs, call.frameCount));
      if (i == c.judged) {
        EXPECT_EQ(clock.Kind(), c.kind) << c.what;
      }
      if (i > c.judged) {
        EXPECT_NE(clock.Kind(), CycleKind::kRepeat) << c.what << ", call " << i;
      }
      EXPECT_LE(start, call.wakeNs) << c.what << ", call " << i;
      // A warm-up after the first call and after a stall: the grid is known
      // from one wake-up until an earlier one comes.
      if (i >= c.judged && std::llabs(start - call.trueStartNs) > c.maxErrorNs) {
        ADD_FAILURE() << c.what << ": call " << i << " off by " << (start - call.trueStartNs) / kUs
                      << " us";
        break;
      }
    }
  }
}

// The JACK port's buffer as a receiver sees it: a cycle's callback clears it
// and writes into it; what it holds at the end of the callback is read.
class PortBuffer : public CycleSink {
 public:
  uint8_t* Reserve(uint32_t offset, std::size_t size) override {
    if (size != 1) return nullptr;
    held.push_back({offset, 0});
    return &held.back().byte;
  }
  void Clear() override { held.clear(); }
  struct Held {
    uint32_t offset;
    uint8_t byte;
  };
  std::vector<Held> held;
};

TEST(CycleClock, NothingIsWrittenAfterAGapAndARepeatKeepsWhatTheFirstWrote) {
  OutRings rings(1 << 16);
  const FramePlacer placer(kRate, kFrames, 1 * kMs);
  CycleClock clock;
  PortBuffer port;
  // One message a millisecond; the player hands each over a lead ahead.
  int next = 0;
  auto handOver = [&](int64_t untilNs) {
    for (; kT0 + next * kMs <= untilNs; ++next) {
      const auto byte = static_cast<uint8_t>(next);
      rings.Write(Producer::kPlayer, &byte, 1, kT0 + next * kMs);
    }
  };
  std::vector<uint8_t> read;  // what the receiver read, cycle by cycle
  auto callback = [&](int64_t wakeNs, uint32_t count) {
    handOver(wakeNs + 10 * kMs);
    const std::size_t written = RunCallback(At(wakeNs, count), clock, placer, rings, port);
    return written;
  };
  auto receive = [&] {
    for (const auto& h : port.held) read.push_back(h.byte);
  };

  struct Step {
    const char* what;
    int64_t wakeNs;
    uint32_t count;
    bool writesNew;  // writes messages this callback
    bool keeps;      // the buffer still holds what the last callback left
  };
  const int64_t resume = kT0 + 40 * kPeriodNs + 1500 * kMs;
  const Step steps[] = {
      {"a cycle", kT0 + 20 * kPeriodNs, 20 * kFrames, true, false},
      {"the same cycle called again", kT0 + 20 * kPeriodNs + 40 * kUs, 20 * kFrames, false, true},
      {"the next cycle", kT0 + 21 * kPeriodNs, 21 * kFrames, true, false},
      {"the first cycle after a 1.5 s stall", resume, 22 * kFrames, false, false},
      {"the next, back to back", resume + 60 * kUs, 23 * kFrames, false, false},
      {"the next, back to back", resume + 120 * kUs, 24 * kFrames, false, false},
      {"at the driver's pace: the backlog", resume + 120 * kUs + kPeriodNs, 25 * kFrames, true,
       false},
      {"a period later", resume + 120 * kUs + 2 * kPeriodNs, 26 * kFrames, true, false},
  };
  for (const Step& s : steps) {
    const std::vector<PortBuffer::Held> before = port.held;
    const std::size_t written = callback(s.wakeNs, s.count);
    EXPECT_EQ(written > 0, s.writesNew) << s.what;
    if (s.keeps) {
      EXPECT_EQ(port.held.size(), before.size()) << s.what;
    } else if (!s.writesNew) {
      EXPECT_TRUE(port.held.empty()) << s.what;
    }
    // The receiver reads after the callback (after a repeat, again: it reads
    // what is there; a repeat's reading would be the first one's).
    if (!s.keeps) receive();
  }
  // Everything handed over and due by the last cycle arrived once, in order.
  ASSERT_FALSE(read.empty());
  for (std::size_t i = 0; i < read.size(); ++i) ASSERT_EQ(read[i], static_cast<uint8_t>(i)) << i;
  EXPECT_GE(read.size(), static_cast<std::size_t>((resume - kT0) / kMs - 5));
}

}  // namespace
