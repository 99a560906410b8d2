#pragma once

#include <cstdint>

// Frames at `rate` as nanoseconds, truncated.
inline int64_t FramesNs(int64_t frames, uint32_t rate) {
  return rate == 0 ? 0 : frames * 1'000'000'000 / rate;
}

// The server's frame counter read as a clock: the cycle whose first frame the
// counter numbers `count` begins `count - anchor` frames after the anchor.
// From one cycle to the next this is exact to the frame, which no reading of
// the monotonic clock is; where the anchor lies on the monotonic clock is
// learnt from the callbacks' wake-ups (CycleClock).
class FrameLine {
 public:
  bool Anchored() const { return rate_ != 0; }
  uint32_t Rate() const { return rate_; }

  void Anchor(uint32_t count, int64_t startNs, uint32_t rate) {
    anchorCount_ = count;
    anchorNs_ = startNs;
    rate_ = rate;
  }
  // Moves the whole line by `ns` on the monotonic clock.
  void Move(int64_t ns) { anchorNs_ += ns; }

  // Where the cycle whose first frame is `count` begins. A count behind the
  // anchor (a stale reading) gives a start before it.
  int64_t StartNs(uint32_t count) {
    // The anchor moves along the line an hour at a time, so that the
    // counts' difference stays far from the 32 bits it wraps at.
    const uint32_t hour = rate_ * 3600u;
    while (rate_ != 0 && static_cast<int32_t>(count - anchorCount_) >= static_cast<int32_t>(hour)) {
      anchorCount_ += hour;
      anchorNs_ += int64_t{3600} * 1'000'000'000;
    }
    return anchorNs_ + FramesNs(static_cast<int32_t>(count - anchorCount_), rate_);
  }

 private:
  uint32_t anchorCount_ = 0;
  int64_t anchorNs_ = 0;
  uint32_t rate_ = 0;  // 0: not anchored
};
