#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

// What a JACK client knows about the cycle its process callback runs in, on
// CLOCK_MONOTONIC in nanoseconds.
struct CycleReading {
  bool estimated = false;  // the server gave its estimate (jack_get_cycle_times)
  int64_t startNs = 0;     // the server's estimate of this cycle's first frame
  int64_t nextNs = 0;      // ... and of the next cycle's
  // When the driver began this cycle, as the frames the server counts since
  // then show it (jack_frames_since_cycle_start): the same for every client
  // of the cycle. At worst a little late, never early.
  int64_t driverStartNs = 0;
  uint32_t frameCount = 0;  // the server's frame counter at this cycle's first frame
  uint32_t frames = 0;      // frames in this cycle
  uint32_t rate = 48000;
};

// How far before its callback a cycle may have begun and still be believed.
constexpr int64_t kLateNs = 50'000'000;

inline int64_t FramesNs(int64_t frames, uint32_t rate) {
  return rate == 0 ? 0 : frames * 1'000'000'000 / rate;
}

// How far the server's estimate of a cycle spans from the cycle's frames.
inline int64_t SpanErrorNs(const CycleReading& r) {
  const int64_t nominal = FramesNs(r.frames, r.rate);
  const int64_t span = r.nextNs - r.startNs;
  return span > nominal ? span - nominal : nominal - span;
}

// Whether the server's estimate of the cycle is plausible on its own. While
// it tracks, it spans the cycle's nominal length to within a fraction of a
// percent (up to a tenth while it recovers from a hiccup of the machine),
// and lies near the driver's start: a little after it (it smooths the
// driver's jitter), or before it by tens of milliseconds after a hiccup. It
// is still the server's clock then, and the clock the programs that turn
// frames into MIDI bytes go by. After a stall a dummy driver's estimate is
// off for many seconds: its span by up to twice the period, its start by up
// to the stall. Only that is refused here.
inline bool EstimatePlausible(const CycleReading& r) {
  if (!r.estimated || r.frames == 0) return false;
  const int64_t nominal = FramesNs(r.frames, r.rate);
  const int64_t lag = r.driverStartNs - r.startNs;
  return SpanErrorNs(r) * 4 <= nominal && lag >= -nominal && lag <= std::max(4 * nominal, kLateNs);
}

// Whether the estimate has settled: while it recovers from a hiccup it is
// off by milliseconds, and spans a percent or more too long or short.
inline bool EstimateSettled(const CycleReading& r) {
  const int64_t nominal = FramesNs(r.frames, r.rate);
  const int64_t lag = r.driverStartNs - r.startNs;
  return SpanErrorNs(r) * 200 <= nominal && lag >= -nominal && lag <= nominal;
}

// Where each cycle begins, on the monotonic clock.
//
// The server's estimate while it is plausible: it is how the server itself
// turns frames into time. Otherwise the server's clock is carried on over the
// driver's period grid, found from the latest times each recent cycle can
// have begun (CycleReading::driverStartNs), advanced by the frames since; the
// estimate's distance from that grid, learnt while the estimate had settled,
// carries the server's clock over. A cycle more than a period after the grid
// means the grid
// moved (the driver began anew after a stall): the grid starts again there.
// The estimate is trusted again once it has agreed closely with the carried
// clock for a while; a converging estimate swings by milliseconds.
class CycleClock {
 public:
  int64_t StartNs(const CycleReading& r) {
    // A callback that finds the frame counter where the last one left it
    // runs before the server has published its cycle's times (PipeWire's
    // library does this now and then): its cycle follows the last one.
    if (seen_ && r.frameCount == lastCount_) {
      lastStartNs_ += FramesNs(lastFrames_, r.rate);
      lastCount_ += lastFrames_;
      lastFrames_ = r.frames;
      nextNs_ = 0;
      stale_ = true;
      return lastStartNs_;
    }
    const int64_t start = Judge(r);
    seen_ = true;
    stale_ = false;
    lastStartNs_ = start;
    lastCount_ = r.frameCount;
    lastFrames_ = r.frames;
    nextNs_ = onEstimate_ ? r.nextNs : 0;
    return start;
  }

  // The next cycle's start when the server's estimate gives it for the last
  // cycle, else 0.
  int64_t NextNs() const { return nextNs_; }
  // Whether the last cycle's times came late and were taken to follow the
  // cycle before.
  bool Stale() const { return stale_; }
  // Whether the last cycle's start was the server's estimate.
  bool OnEstimate() const { return onEstimate_; }

 private:
  int64_t Judge(const CycleReading& r) {
    const int64_t period = FramesNs(r.frames, r.rate);
    const bool moved = FollowGrid(r, period);
    const int64_t grid =
        midPhase_ + FramesNs(static_cast<int32_t>(r.frameCount - gridFrame_), r.rate);
    const bool plausible = EstimatePlausible(r);
    if (onEstimate_ && plausible) {
      if (!moved && EstimateSettled(r)) offsetNs_ += (r.startNs - grid - offsetNs_) / kSmoothing;
      return r.startNs;
    }
    onEstimate_ = false;
    const int64_t carried = grid + offsetNs_;
    const int64_t apart = r.startNs > carried ? r.startNs - carried : carried - r.startNs;
    agreeing_ = plausible && apart <= kAgreeNs ? agreeing_ + 1 : 0;
    if (agreeing_ < kAgreeCycles) return carried;
    onEstimate_ = true;
    agreeing_ = 0;
    return r.startNs;
  }

  static constexpr int64_t kAgreeNs = 50'000;
  static constexpr int kAgreeCycles = 16;
  static constexpr int64_t kSmoothing = 16;
  static constexpr std::size_t kWindow = 256;  // cycles the grid is drawn from

  // Adds this cycle's driver start to the grid and finds the grid's phase
  // (from the cycles before, one median a cycle); true when the grid moved.
  bool FollowGrid(const CycleReading& r, int64_t period) {
    const auto since = static_cast<int32_t>(r.frameCount - gridFrame_);
    bool moved = count_ == 0 || since < 0;
    if (!moved) {
      midPhase_ = MidPhase();
      moved = r.driverStartNs - (midPhase_ + FramesNs(since, r.rate)) > period;
    }
    if (moved) {
      count_ = 0;
      next_ = 0;
      gridFrame_ = r.frameCount;
      midPhase_ = r.driverStartNs;
    }
    phases_[next_] =
        r.driverStartNs - FramesNs(static_cast<int32_t>(r.frameCount - gridFrame_), r.rate);
    next_ = (next_ + 1) % kWindow;
    count_ = std::min(count_ + 1, kWindow);
    return moved;
  }
  // The middle of the recent phases: every client of the cycle reads the
  // same driver's starts, each to within a frame, so the middle of many is
  // the same for all of them (the earliest would be up to a frame apart), and
  // a late wake-up of the driver moves it not at all.
  int64_t MidPhase() const {
    std::array<int64_t, kWindow> sorted = phases_;
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(count_ / 2);
    std::nth_element(sorted.begin(), middle, sorted.begin() + static_cast<std::ptrdiff_t>(count_));
    return *middle;
  }

  bool seen_ = false, stale_ = false;
  int64_t lastStartNs_ = 0, nextNs_ = 0;
  uint32_t lastCount_ = 0, lastFrames_ = 0;
  bool onEstimate_ = true;
  int agreeing_ = 0;
  int64_t offsetNs_ = 0;                   // the estimate's start less the grid's
  std::array<int64_t, kWindow> phases_{};  // driver starts less the frames since gridFrame_
  int64_t midPhase_ = 0;
  std::size_t count_ = 0, next_ = 0;
  uint32_t gridFrame_ = 0;
};
