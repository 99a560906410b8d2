#pragma once

#include <cmath>
#include <cstdint>

// Places messages, due on a microsecond clock, at frames of the audio
// cycles. Each message goes at its distance from an anchor, counted in
// frames at the nominal rate, so the intervals between messages are exact.
//
// Where "now" lies among the frames is measured in every cycle: the cycle's
// first frame against the clock time its callback began. JACK's own
// time-to-frame estimate is not used: with the dummy driver it runs several
// milliseconds ahead of the callbacks and wanders with the driver's
// 5333/5333/5334 us sleeps, which put a message into a cycle that had run
// before the message was handed over, every third cycle.
//
// The anchor follows the measured position one frame per message at most,
// so neither clock drift nor the callbacks' wake-up jitter reaches the
// intervals. A message handed over too late for its frame moves the anchor
// later by as much (Placed), so the spacing after it stays exact.
class FramePlacer {
 public:
  // `latency` frames between a message's due time and its frame: one period
  // plus the margin a late hand-over may use. Beyond `slewFrom` frames
  // between the anchor and the measured position the anchor moves a frame.
  FramePlacer(uint32_t rate, uint32_t latency, int32_t slewFrom)
      : rate_(rate), latency_(latency), slewFrom_(slewFrom) {}

  // A cycle begins: its first frame, and the clock time its callback began.
  void BeginCycle(uint32_t cycleFrame, uint64_t nowUs) {
    cycleFrame_ = cycleFrame;
    nowUs_ = nowUs;
  }

  // The offset from the cycle's first frame where a message due at `dueUs`
  // belongs; negative when it is late, at or past the period when it goes
  // in a later cycle.
  int32_t OffsetOf(uint64_t dueUs) const {
    const uint32_t frame = anchored_ ? anchorFrame_ + Frames(dueUs - anchorUs_) : Measured(dueUs);
    return static_cast<int32_t>(frame + latency_ - cycleFrame_);
  }

  // The message went out at offset `at` (not before its own, `offset`).
  void Placed(uint64_t dueUs, int32_t offset, int32_t at) {
    const uint32_t measured = Measured(dueUs);
    if (!anchored_) {
      anchored_ = true;
      anchorUs_ = dueUs;
      anchorFrame_ = measured;
      return;
    }
    const uint32_t frame = static_cast<uint32_t>(offset) + cycleFrame_ - latency_;
    const int32_t slip = static_cast<int32_t>(frame - measured);
    if (slip > slewFrom_) {
      --anchorFrame_;
    } else if (slip < -slewFrom_) {
      ++anchorFrame_;
    }
    anchorFrame_ += static_cast<uint32_t>(at - offset);
  }

 private:
  // Frames in a signed microsecond distance, at the nominal rate.
  uint32_t Frames(uint64_t us) const {
    const double frames =
        static_cast<double>(static_cast<int64_t>(us)) * static_cast<double>(rate_) * 1e-6;
    return static_cast<uint32_t>(std::llround(frames));
  }
  // The frame of `dueUs` as this cycle measures it.
  uint32_t Measured(uint64_t dueUs) const { return cycleFrame_ + Frames(dueUs - nowUs_); }

  uint32_t rate_;
  uint32_t latency_;
  int32_t slewFrom_;
  uint32_t cycleFrame_ = 0;
  uint64_t nowUs_ = 0;
  bool anchored_ = false;
  uint64_t anchorUs_ = 0;
  uint32_t anchorFrame_ = 0;
};
