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
// cycles follow one another a period apart. A wake-up earlier than the last
// cycle's start plus its period is taken as it is (the driver's grid is
// there, or it is running late cycles back to back); a later one moves the
// grid only a little (the wake-up was late, as under load), unless it is
// more than a period late, when the grid has moved and starts there.
// Nothing is learnt that a single reading cannot replace, so no error of one
// moment stays.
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
    if (seen_) {
      const int64_t since = r.wakeNs - lastWakeNs_;
      const int64_t late = r.wakeNs - (lastStartNs_ + FramesNs(lastFrames_, r.rate));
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
        if (late > 0 && late <= period) start = r.wakeNs - late + late / kPull;
      }
    }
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
  // A late wake-up moves the grid by this fraction of its lateness: enough to
  // follow a driver whose clock runs slower than the monotonic one.
  static constexpr int64_t kPull = 16;

  // Back-to-back callbacks after a gap taken as part of it, at most: a
  // server that keeps running so (freewheeling) still gets its messages.
  static constexpr int kMaxCatchUp = 1024;

  bool seen_ = false;
  int catchingUp_ = 0;  // callbacks the gap may still last
  CycleKind kind_ = CycleKind::kFresh;
  int64_t lastWakeNs_ = 0, lastStartNs_ = 0;
  uint32_t lastCount_ = 0, lastFrames_ = 0;
};
