#pragma once

#include <algorithm>
#include <cstdint>

#include "quenta/devices/jack/FrameLine.h"

// What a JACK client knows of the cycle its process callback runs in.
struct CycleReading {
  int64_t wakeNs = 0;       // CLOCK_MONOTONIC when the callback woke
  uint32_t frameCount = 0;  // the server's frame counter at this cycle's first frame
  uint32_t frames = 0;      // frames in this cycle
  uint32_t rate = 48000;
};

// What a callback is, to the output: an ordinary cycle; one of a gap (the
// first after the server was held up for several periods, and the late
// cycles it then runs back to back); or a second call for the cycle the
// last one ran in.
enum class CycleKind { kFresh, kAfterGap, kRepeat };

// Where each cycle begins, on the monotonic clock, from two readings.
//
// The wake-up grid: a cycle never begins after its callback wakes, and the
// driver's cycles follow one another a period apart. Each wake-up's phase
// against the period grid is kept for the last kWindow cycles, and the grid
// runs through the earliest of them: one late wake-up moves nothing, an early
// one is taken at once (the driver's grid is there, or it is running late
// cycles back to back), and a grid that moves later is followed within the
// window. A wake-up more than a period after the estimate starts the grid
// afresh there. It holds through anything, but from one cycle to the next it
// wavers by the spread of the wake-ups (tens of microseconds, a frame or two).
//
// The server's frame counter (FrameLine): exact from cycle to cycle, so that
// a message lands on the very frame its due time asks for. It is used while
// it agrees with the grid within kAgreeNs. It does not agree after a jackd
// stall (its dummy driver does not count the time it was held up, so the
// counter, and its estimate, lag the clock by the stall), after PipeWire's
// counter jumps at a change of quantum, or for a callback that read the last
// cycle's counter; the grid places those cycles, and after kWindow of them in
// a row the line is anchored afresh on the grid. Until messages are placed
// on it, the line moves earlier at once when a wake-up comes before its
// start, and follows a grid that runs more than kFollowNs later over a whole
// window (a sound card slower than the monotonic clock). Once it carries
// messages, every move shifts the messages after it against those before,
// by more than a frame: it is kept while the grid lies within kFollowNs of
// it either way, and a later grid is followed only when it stays so for
// kCarryingLate cycles. The earliest wake-up keeps coming earlier for
// seconds (by tens of microseconds), and a busy machine holds every wake-up
// late for a window or two; neither is the cycles' start moving.
//
// The server's estimate of the cycle's time (jack_get_cycle_times) is not
// used: jackd's wanders by tens of microseconds while steady and by a
// millisecond for seconds after a hiccup.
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
    // A catch-up callback's wake-up says nothing of the driver's grid.
    const bool afterGap = kind_ == CycleKind::kAfterGap;
    kind_ = CycleKind::kFresh;
    int64_t start = r.wakeNs;
    bool onGrid = false;
    if (seen_) {
      const int64_t since = r.wakeNs - lastWakeNs_;
      const int64_t next = lastGridNs_ + FramesNs(lastFrames_, r.rate);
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
        onGrid = !afterGap && r.frames == lastFrames_ && r.rate == lastRate_ &&
                 r.wakeNs - next <= period;
        if (onGrid) start = OnGrid(r.wakeNs, r.frames, r.rate);
      }
    }
    if (!onGrid) StartGrid(r.wakeNs);
    lastGridNs_ = start;
    onLine_ = false;
    if (kind_ == CycleKind::kFresh) start = OnLine(r, start);
    seen_ = true;
    lastWakeNs_ = r.wakeNs;
    lastStartNs_ = start;
    lastCount_ = r.frameCount;
    lastFrames_ = r.frames;
    lastRate_ = r.rate;
    return start;
  }

  // What the last callback was.
  CycleKind Kind() const { return kind_; }
  // The last callback's start came from the server's frame counter; false:
  // from the wake-up grid.
  bool OnFrameLine() const { return onLine_; }
  // Messages were placed on the last cycle's start.
  void Carrying() { carrying_ = true; }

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
  int64_t OnGrid(int64_t wakeNs, uint32_t frames, uint32_t rate) {
    // Whole cycles' frames at once, so that no rounding of a period adds
    // up; the base moves on now and then, so that they never overflow.
    if (++cycle_ > (int64_t{1} << 20)) {
      baseNs_ += FramesNs(cycle_ * frames, rate);
      cycle_ = 0;
    }
    const int64_t place = baseNs_ + FramesNs(cycle_ * frames, rate);
    at_ = (at_ + 1) % kWindow;
    phase_[at_] = wakeNs - place;
    if (phases_ < kWindow) ++phases_;
    int64_t earliest = phase_[at_];
    for (int i = 0; i < phases_; ++i)
      if (phase_[i] < earliest) earliest = phase_[i];
    return place + earliest;
  }
  // The start of an ordinary cycle on the frame line, while it agrees with
  // the grid's `grid`; the grid's otherwise.
  int64_t OnLine(const CycleReading& r, int64_t grid) {
    if (!line_.Anchored() || line_.Rate() != r.rate) line_.Anchor(r.frameCount, grid, r.rate);
    const int64_t apart = grid - line_.StartNs(r.frameCount);
    if (apart < -kAgreeNs || apart > kAgreeNs) {
      if (++disagreeing_ < kWindow) return grid;
      line_.Anchor(r.frameCount, grid, r.rate);
      lateFor_ = 0;
    } else if (apart < -Keep()) {
      // A wake-up before the line's start: it lies too late.
      line_.Move(apart + Keep());
      lateFor_ = 0;
    } else if (apart > kFollowNs && phases_ == kWindow) {
      // Only a grid with a whole window of wake-ups behind it: one begun
      // afresh at a late wake-up (a catch-up callback) says little.
      lateBy_ = lateFor_ == 0 ? apart : std::min(lateBy_, apart);
      if (++lateFor_ >= (carrying_ ? kCarryingLate : 1)) {
        line_.Move(lateBy_ - kFollowNs);
        lateFor_ = 0;
      }
    } else {
      lateFor_ = 0;
    }
    disagreeing_ = 0;
    onLine_ = true;
    return line_.StartNs(r.frameCount);
  }
  // How far the grid may lie before the line, which is then kept where it
  // is: nowhere while nothing is placed on it, for the earliest wake-up is
  // the nearest to the cycles' true start; kFollowNs once it carries
  // messages.
  int64_t Keep() const { return carrying_ ? kFollowNs : 0; }
  // The frame line agrees with the grid while no more than this apart: well
  // above the spread of the grid's earliest wake-up over a window (under 0.1
  // ms on a busy machine), well below a period.
  static constexpr int64_t kAgreeNs = 250'000;
  // The line lies before the grid by the wake-ups' least lateness; a grid
  // that runs further ahead than this is followed.
  static constexpr int64_t kFollowNs = 100'000;
  // Once the line carries messages, a grid that lies later is followed only
  // after this many cycles in a row: a busy spell of the machine, whose
  // wake-ups all come late for a window or two, moves nothing, while a
  // sound card slower than the monotonic clock falls further behind.
  static constexpr int kCarryingLate = 8 * kWindow;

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
  int64_t lastWakeNs_ = 0, lastStartNs_ = 0, lastGridNs_ = 0;
  uint32_t lastCount_ = 0, lastFrames_ = 0, lastRate_ = 0;
  int64_t baseNs_ = 0;           // where the grid started
  int64_t cycle_ = 0;            // cycles on the grid since
  int64_t phase_[kWindow] = {};  // the last wake-ups against their place on the grid
  int at_ = 0;                   // the newest of them
  int phases_ = 0;               // how many are kept
  FrameLine line_;
  int disagreeing_ = 0;  // ordinary cycles in a row where the line and the grid disagreed
  bool onLine_ = false;
  bool carrying_ = false;  // messages were placed on the line
  int lateFor_ = 0;        // ordinary cycles in a row the grid lay later than kFollowNs
  int64_t lateBy_ = 0;     // the least it lay later by over them
};
