#pragma once

#include <cstdint>

// What a JACK client knows of the cycle its process callback runs in.
struct CycleReading {
  int64_t wakeNs = 0;       // CLOCK_MONOTONIC when the callback woke
  uint32_t frameCount = 0;  // the server's frame counter at this cycle's first frame
  uint32_t frames = 0;      // frames in this cycle
  uint32_t rate = 48000;
};

inline int64_t FramesNs(int64_t frames, uint32_t rate) {
  return rate == 0 ? 0 : frames * 1'000'000'000 / rate;
}

// What a callback is, to the output: an ordinary cycle; one of a gap (the
// first after the server was held up for several periods, and the late
// cycles it then runs back to back); or a second call for the cycle the
// last one ran in.
enum class CycleKind { kFresh, kAfterGap, kRepeat };

// Where each cycle begins, on the monotonic clock, from the callbacks' own
// wake-ups: a cycle never begins after its callback wakes, and the driver's
// cycles follow one another a period apart. Each wake-up's phase against
// the period grid is kept for the last kWindow cycles, and the grid runs
// through the earliest of them: one late wake-up moves nothing, an early one
// is taken at once (the driver's grid is there, or it is running late
// cycles back to back), and a grid that moves later is followed within the
// window. A wake-up more than a period after the estimate starts the grid
// afresh there. Nothing is learnt that a window of readings cannot replace,
// so no error of one moment stays.
//
// The server's own estimate (jack_get_cycle_times) is not used: after a stall
// a dummy driver's estimate is off by the stall for many seconds, and a
// converging estimate swings by milliseconds.
class CycleClock {
 public:
  int64_t StartNs(const CycleReading& r) {
    const int64_t period = FramesNs(r.frames, r.rate);
    // jackd2 may call a late cycle's callback twice, tens of microseconds
    // apart, with the same frame counter. A callback that finds the counter
    // unchanged a period later is a new cycle whose times were not yet
    // published (PipeWire's library does this now and then): time decides.
    if (seen_ && r.frameCount == lastCount_ && r.wakeNs - lastWakeNs_ < period / 2) {
      kind_ = CycleKind::kRepeat;
      return lastStartNs_;
    }
    kind_ = CycleKind::kFresh;
    int64_t start = r.wakeNs;
    bool onGrid = false;
    if (seen_) {
      const int64_t since = r.wakeNs - lastWakeNs_;
      const int64_t next = lastStartNs_ + FramesNs(lastFrames_, r.rate);
      // After a gap the server runs its late cycles back to back, and
      // PipeWire leaves the receivers out of some of them: the gap lasts
      // until a callback comes at the driver's pace again.
      if (since > kGapPeriods * period) {
        kind_ = CycleKind::kAfterGap;
        catchingUp_ = kMaxCatchUp;
      } else if (catchingUp_ > 0 && since < period / 2) {
        kind_ = CycleKind::kAfterGap;
        --catchingUp_;
      } else {
        catchingUp_ = 0;
        onGrid = r.frames == lastFrames_ && r.wakeNs - next <= period;
        if (onGrid) start = OnGrid(r.wakeNs, period);
      }
    }
    if (!onGrid) StartGrid(r.wakeNs);
    seen_ = true;
    lastWakeNs_ = r.wakeNs;
    lastStartNs_ = start;
    lastCount_ = r.frameCount;
    lastFrames_ = r.frames;
    return start;
  }

  // What the last callback was.
  CycleKind Kind() const { return kind_; }

  // Callbacks further apart than this many periods had a gap between them.
  static constexpr int64_t kGapPeriods = 3;

 private:
  // Cycles whose wake-ups the grid is judged from: long enough to hold a
  // wake-up that came right at its cycle's start, short enough to follow a
  // driver whose clock runs slower than the monotonic one.
  static constexpr int kWindow = 12;

  // The start of the next cycle on the grid, which woke at `wakeNs`: the
  // grid's first wake-up plus whole periods, plus the earliest phase in the
  // window.
  int64_t OnGrid(int64_t wakeNs, int64_t period) {
    ++cycle_;
    const int64_t place = baseNs_ + cycle_ * period;
    at_ = (at_ + 1) % kWindow;
    phase_[at_] = wakeNs - place;
    if (phases_ < kWindow) ++phases_;
    int64_t earliest = phase_[at_];
    for (int i = 0; i < phases_; ++i)
      if (phase_[i] < earliest) earliest = phase_[i];
    return place + earliest;
  }
  // The grid starts afresh at a wake-up taken as its cycle's start.
  void StartGrid(int64_t wakeNs) {
    baseNs_ = wakeNs;
    cycle_ = 0;
    at_ = 0;
    phase_[0] = 0;
    phases_ = 1;
  }

  // Back-to-back callbacks after a gap taken as part of it, at most: a
  // server that keeps running so (freewheeling) still gets its messages.
  static constexpr int kMaxCatchUp = 1024;

  bool seen_ = false;
  int catchingUp_ = 0;  // callbacks the gap may still last
  CycleKind kind_ = CycleKind::kFresh;
  int64_t lastWakeNs_ = 0, lastStartNs_ = 0;
  uint32_t lastCount_ = 0, lastFrames_ = 0;
  int64_t baseNs_ = 0;           // where the grid started
  int64_t cycle_ = 0;            // cycles on the grid since
  int64_t phase_[kWindow] = {};  // the last wake-ups against their place on the grid
  int at_ = 0;                   // the newest of them
  int phases_ = 0;               // how many are kept
};
