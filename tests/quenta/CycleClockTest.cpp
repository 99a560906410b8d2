// Where the JACK output takes each cycle to begin (from the server's frame
// counter while it agrees with the callbacks' wake-ups, from the wake-ups
// otherwise), and what each callback writes, on simulated servers: a driver
// on a grid whose callbacks wake a little late, calls a cycle twice, reads a
// cycle's counter late, stalls and then runs its late cycles back to back,
// changes its period or rate, or runs slow or fast; and a line that carries
// messages, kept through an early wake-up or a busy spell.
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

// Where cycle `n` of a steady driver begins, to the nanosecond.
int64_t Cycle(int64_t n) {
  return kT0 + FramesNs(n * kFrames, kRate);
}

CycleReading At(int64_t wakeNs, uint32_t frameCount) {
  return CycleReading{wakeNs, frameCount, kFrames, kRate};
}

// A callback of the simulated server: when it wakes, the counter it reads,
// when its cycle truly began, and the cycle's frames and rate.
struct Call {
  int64_t wakeNs;
  uint32_t frameCount;
  int64_t trueStartNs;
  uint32_t frames = kFrames;
  uint32_t rate = kRate;
};

// `n` cycles of `frames` on the grid from `fromNs`, counter from `count`,
// each waking 20..80 us late in a fixed pattern.
void Steady(std::vector<Call>& calls, int n, int64_t fromNs, uint32_t count,
            uint32_t frames = kFrames, uint32_t rate = kRate) {
  for (int i = 0; i < n; ++i) {
    const int64_t start = fromNs + FramesNs(int64_t{i} * frames, rate);
    calls.push_back({start + (20 + (i * 37 % 7) * 10) * kUs,
                     count + static_cast<uint32_t>(i) * frames, start, frames, rate});
  }
}

// Which reading placed a cycle.
enum class Reading { kWakeUps, kFrameCounter };

TEST(CycleClock, PlacesByTheFrameCounterWhileItAgreesWithTheWakeUps) {
  struct Case {
    const char* what;
    std::vector<Call> calls;
    int judged;  // the call judged
    CycleKind kind;
    Reading reading;     // of the judged call
    int64_t maxErrorNs;  // of its start from the true one, and of every call after it
    // From this call on every ordinary cycle but those in `onGrid` is
    // placed on one frame line: its start lies exactly its counter's frames
    // from the first's. -1: none is.
    int exactFrom;
    std::vector<int> onGrid = {};
    // From this call on, the cycles place messages (the output carries
    // them on the line); -1: none does.
    int carryingFrom = -1;
  };
  std::vector<Case> cases;
  {
    Case c{"steady, the counter wrapping past 32 bits",
           {},
           100,
           CycleKind::kFresh,
           Reading::kFrameCounter,
           80 * kUs,
           10};
    Steady(c.calls, 400, kT0, 0xFFFFFFFFu - 99 * kFrames);
    cases.push_back(c);
  }
  {
    // jackd2 calls a late cycle twice, tens of microseconds apart; the
    // cycles after it are judged afresh, and a stall later is still seen.
    // Over that stall the counter keeps time: the line holds across it.
    Case c{"a cycle called twice", {},       51, CycleKind::kRepeat,
           Reading::kFrameCounter, 80 * kUs, 10};
    Steady(c.calls, 51, kT0, 0);
    c.calls.push_back(c.calls.back());
    c.calls.back().wakeNs += 40 * kUs;
    Steady(c.calls, 100, Cycle(51), 51 * kFrames);
    Steady(c.calls, 100, Cycle(1651), 1651 * kFrames);
    cases.push_back(c);
  }
  {
    // PipeWire's library now and then runs a cycle before its counter is
    // published: it reads the last cycle's counter, a period later.
    Case c{"a new cycle reading the last one's counter",
           {},
           30,
           CycleKind::kFresh,
           Reading::kWakeUps,
           80 * kUs,
           10,
           {30}};
    Steady(c.calls, 30, kT0, 0);
    c.calls.push_back({Cycle(30) + 30 * kUs, 29 * kFrames, Cycle(30)});
    Steady(c.calls, 100, Cycle(31), 31 * kFrames);
    cases.push_back(c);
  }
  {
    // After a 1.5 s stall jackd runs its late cycles back to back, then goes
    // on on its grid; its dummy driver's counter (and estimate) does not
    // count the stall. Each cycle is placed where it truly ran, and the
    // line is anchored afresh once the grid has its window.
    Case c{"the first callback after a stall",
           {},
           40,
           CycleKind::kAfterGap,
           Reading::kWakeUps,
           80 * kUs,
           72};
    Steady(c.calls, 40, kT0, 0);
    const int64_t resume = Cycle(40) + 1500 * kMs;
    for (int i = 0; i < 20; ++i)
      c.calls.push_back(
          {resume + i * 60 * kUs + 20 * kUs, (40 + i) * kFrames, resume + i * 60 * kUs});
    const int64_t grid = Cycle(322);  // the driver's grid, past the stall
    Steady(c.calls, 200, grid, 60 * kFrames);
    cases.push_back(c);
  }
  {
    Case c{"back-to-back cycles after a stall are part of the gap",
           cases.back().calls,
           45,
           CycleKind::kAfterGap,
           Reading::kWakeUps,
           80 * kUs,
           72};
    cases.push_back(c);
  }
  {
    Case c{"the first cycle at the driver's pace after a stall, its counter stale",
           cases.back().calls,
           60,
           CycleKind::kFresh,
           Reading::kWakeUps,
           80 * kUs,
           72};
    cases.push_back(c);
  }
  {
    // PipeWire's counter keeps time over a stall: its catch-up cycles run
    // back to back until the counter is back on the clock, and the first
    // cycle at the driver's pace is on the line it left.
    Case c{"a stall on a server whose counter keeps time",
           {},
           321,
           CycleKind::kFresh,
           Reading::kFrameCounter,
           80 * kUs,
           10};
    Steady(c.calls, 40, kT0, 0);
    const int64_t resume = Cycle(321) - 10 * kMs;
    for (int i = 40; i < 321; ++i)
      c.calls.push_back(
          {resume + (i - 40) * 16 * kUs, static_cast<uint32_t>(i) * kFrames, Cycle(i)});
    Steady(c.calls, 200, Cycle(321), 321 * kFrames);
    cases.push_back(c);
  }
  {
    // PipeWire, held up short of a gap, leaves a cycle out (the counter runs
    // on by two periods), wakes the next 4.75 ms late, and runs the one after
    // at once, itself 0.25 ms late; the next ones wake 80 us late. The line
    // stays where it was.
    Case c{"a cycle left out, its next late, and a catch-up",
           {},
           102,
           CycleKind::kFresh,
           Reading::kFrameCounter,
           80 * kUs,
           10,
           {100, 101}};
    Steady(c.calls, 100, kT0, 0);
    c.calls.push_back({Cycle(101) + 4750 * kUs, 101 * kFrames, Cycle(101)});
    c.calls.push_back({Cycle(102) + 250 * kUs, 102 * kFrames, Cycle(102)});
    for (int i = 103; i < 110; ++i)
      c.calls.push_back({Cycle(i) + 80 * kUs, static_cast<uint32_t>(i) * kFrames, Cycle(i)});
    Steady(c.calls, 100, Cycle(110), 110 * kFrames);
    cases.push_back(c);
  }
  {
    // A wake-up late by 2 ms (a loaded machine) moves nothing.
    Case c{"one wake-up 2 ms late", {},       60, CycleKind::kFresh,
           Reading::kFrameCounter,  80 * kUs, 10};
    Steady(c.calls, 200, kT0, 0);
    c.calls[60].wakeNs += 2 * kMs;
    cases.push_back(c);
  }
  {
    // A busy machine: most wake-ups come 100-190 us late, one in ten right
    // at the start.
    Case c{"wake-ups mostly late, now and then on time",
           {},
           20,
           CycleKind::kFresh,
           Reading::kFrameCounter,
           40 * kUs,
           6};
    for (int i = 0; i < 400; ++i) {
      const int64_t start = Cycle(i);
      const int64_t late = i % 10 == 5 ? 10 * kUs : (100 + (i * 37 % 10) * 10) * kUs;
      c.calls.push_back({start + late, static_cast<uint32_t>(i) * kFrames, start});
    }
    cases.push_back(c);
  }
  {
    // The driver's grid moves later by one and a half periods, short of a
    // gap, and its counter does not count them.
    Case c{"the grid moves by one and a half periods",
           {},
           50,
           CycleKind::kFresh,
           Reading::kWakeUps,
           80 * kUs,
           62};
    Steady(c.calls, 50, kT0, 0);
    Steady(c.calls, 200, Cycle(51) + kPeriodNs / 2, 50 * kFrames);
    cases.push_back(c);
  }
  {
    // jackd's dummy driver, held up less than a period, starts its grid
    // again later and its counter falls behind the clock: the wake-ups show
    // it within their window, and the line is anchored afresh.
    Case c{"the counter falls 1 ms behind the clock",
           {},
           124,
           CycleKind::kFresh,
           Reading::kFrameCounter,
           80 * kUs,
           124};
    Steady(c.calls, 100, kT0, 0);
    Steady(c.calls, 200, Cycle(100) + 1 * kMs, 100 * kFrames);
    cases.push_back(c);
  }
  {
    // PipeWire's counter jumps by the difference when the quantum grows
    // from 256 to 1024 frames.
    Case c{"a quantum jump", {}, 100, CycleKind::kFresh, Reading::kWakeUps, 80 * kUs, 112};
    Steady(c.calls, 100, kT0, 0);
    Steady(c.calls, 100, Cycle(100), 100 * kFrames + 768, 1024);
    cases.push_back(c);
  }
  {
    Case c{"the sample rate changes", {},       100, CycleKind::kFresh,
           Reading::kFrameCounter,    80 * kUs, 110};
    Steady(c.calls, 100, kT0, 0);
    Steady(c.calls, 100, Cycle(100), 100 * kFrames, kFrames, 44100);
    cases.push_back(c);
  }
  {
    // A sound card slower than the monotonic clock by 0.1 %: the line
    // follows the grid, kept a tenth of a millisecond before it.
    Case c{"a slow sound card", {}, 5000, CycleKind::kFresh, Reading::kFrameCounter, 150 * kUs, -1};
    for (int i = 0; i < 6000; ++i) {
      const int64_t start = kT0 + (Cycle(i) - kT0) * 1001 / 1000;
      c.calls.push_back({start + (20 + (i * 37 % 7) * 10) * kUs, i * kFrames, start});
    }
    cases.push_back(c);
  }

  {
    // A line that carries messages stays where it is through a wake-up
    // earlier than any before it: moving it would shift every message after
    // against those before.
    Case c{"carrying messages, a wake-up earlier than any before",
           {},
           150,
           CycleKind::kFresh,
           Reading::kFrameCounter,
           80 * kUs,
           5};
    c.carryingFrom = 5;
    for (int i = 0; i < 300; ++i) {
      const int64_t late = i == 150 ? 5 * kUs : (60 + (i * 37 % 7) * 10) * kUs;
      c.calls.push_back({Cycle(i) + late, static_cast<uint32_t>(i) * kFrames, Cycle(i)});
    }
    cases.push_back(c);
  }
  {
    // The machine is busy for a fifth of a second: every wake-up comes
    // 150-250 us late; then they come as before.
    Case c{"carrying messages, a busy spell",
           {},
           100,
           CycleKind::kFresh,
           Reading::kFrameCounter,
           260 * kUs,
           5};
    c.carryingFrom = 5;
    for (int i = 0; i < 400; ++i) {
      const int64_t late =
          i >= 100 && i < 140 ? (150 + (i * 37 % 11) * 10) * kUs : (20 + (i * 37 % 7) * 10) * kUs;
      c.calls.push_back({Cycle(i) + late, static_cast<uint32_t>(i) * kFrames, Cycle(i)});
    }
    cases.push_back(c);
  }
  {
    // Sound cards faster and slower than the monotonic clock, by 0.01 %:
    // the line carrying messages follows them, though no faster than the
    // grid shows a lasting lag.
    for (const int64_t per10k : {1, -1}) {
      Case c{per10k > 0 ? "carrying messages, a slow sound card"
                        : "carrying messages, a fast sound card",
             {},
             9000,
             CycleKind::kFresh,
             Reading::kFrameCounter,
             200 * kUs,
             -1};
      c.carryingFrom = 5;
      for (int i = 0; i < 10000; ++i) {
        const int64_t start = kT0 + (Cycle(i) - kT0) * (10000 + per10k) / 10000;
        c.calls.push_back(
            {start + (20 + (i * 37 % 7) * 10) * kUs, static_cast<uint32_t>(i) * kFrames, start});
      }
      cases.push_back(c);
    }
  }

  for (const Case& c : cases) {
    CycleClock clock;
    bool off = false;
    const Call* ref = nullptr;  // the first call on the frame line from exactFrom
    int64_t refStart = 0;
    for (int i = 0; i < static_cast<int>(c.calls.size()); ++i) {
      const Call& call = c.calls[i];
      const int64_t start =
          clock.StartNs(CycleReading{call.wakeNs, call.frameCount, call.frames, call.rate});
      const bool carrying = c.carryingFrom >= 0 && i > c.carryingFrom;
      if (c.carryingFrom >= 0 && i >= c.carryingFrom) clock.Carrying();
      if (i == c.judged) {
        EXPECT_EQ(clock.Kind(), c.kind) << c.what;
        EXPECT_EQ(clock.OnFrameLine(), c.reading == Reading::kFrameCounter) << c.what;
      }
      if (i > c.judged) {
        EXPECT_NE(clock.Kind(), CycleKind::kRepeat) << c.what << ", call " << i;
      }
      // A cycle never begins after its callback wakes; a line that carries
      // messages is kept through a wake-up up to 0.1 ms before it.
      EXPECT_LE(start, call.wakeNs + (carrying ? 100 * kUs : 0)) << c.what << ", call " << i;
      // A warm-up after the first call and after a stall: the grid is known
      // from one wake-up until an earlier one comes.
      if (!off && i >= c.judged && std::llabs(start - call.trueStartNs) > c.maxErrorNs) {
        ADD_FAILURE() << c.what << ": call " << i << " off by " << (start - call.trueStartNs) / kUs
                      << " us";
        off = true;
      }
      if (c.exactFrom < 0 || i < c.exactFrom || clock.Kind() != CycleKind::kFresh ||
          std::find(c.onGrid.begin(), c.onGrid.end(), i) != c.onGrid.end())
        continue;
      if (!clock.OnFrameLine()) {
        ADD_FAILURE() << c.what << ": call " << i << " is off the frame line";
        break;
      }
      if (ref == nullptr) {
        ref = &call;
        refStart = start;
      }
      const int64_t onLine =
          refStart + FramesNs(static_cast<int32_t>(call.frameCount - ref->frameCount), call.rate);
      if (std::llabs(start - onLine) > 2) {
        ADD_FAILURE() << c.what << ": call " << i << " is " << start - onLine
                      << " ns off its frame line";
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
  const int64_t resume = Cycle(40) + 1500 * kMs;
  const Step steps[] = {
      {"a cycle", Cycle(20), 20 * kFrames, true, false},
      {"the same cycle called again", Cycle(20) + 40 * kUs, 20 * kFrames, false, true},
      {"the next cycle", Cycle(21), 21 * kFrames, true, false},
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
