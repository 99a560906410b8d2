#pragma once

#include <cmath>
#include <cstdint>

#include "quenta/devices/jack/FrameLine.h"

// When one audio cycle of a MIDI output begins and how long it is.
struct CycleTime {
  int64_t startNs = 0;  // the cycle's first frame, on the player's monotonic clock
  uint32_t frames = 0;  // frames in this cycle
  uint32_t rate = 48000;
};

// Places messages on the absolute schedule: a message due at `dueNs` (on the
// player's clock) belongs to the frame that sounds at dueNs + the constant
// latency, measured from each cycle's own start time. Nothing carries over
// from one message or cycle to the next, so a late message moves nothing
// after it, and the schedule is back on time the first cycle after a stall.
//
// The latency is the period at open plus a margin for the cycle's start
// being measured a little after the player handed a message over. It never
// changes: when the server's period grows, the messages are placed on time
// because they were handed over early enough (see LeadNs), and the schedule
// does not move.
class FramePlacer {
 public:
  FramePlacer(uint32_t rate, uint32_t period, int64_t marginNs)
      : latencyNs_(FramesNs(period, rate) + marginNs) {}

  int64_t LatencyNs() const { return latencyNs_; }

  // How long before its due time a message must be handed over to be placed
  // on time by a server whose period grew to `maxPeriod` frames: the message
  // belongs to the cycle that sounds at due + latency, and that cycle's work
  // runs as it begins, up to one long period earlier.
  static int64_t LeadNs(uint32_t maxPeriod, uint32_t rate) { return FramesNs(maxPeriod, rate); }

  // The offset from the cycle's first frame where a message due at `dueNs`
  // belongs, to the nearest frame: negative when it is late, `cycle.frames`
  // or more when it goes in a later cycle.
  int64_t OffsetOf(const CycleTime& cycle, int64_t dueNs) const {
    const double ns = static_cast<double>(dueNs + latencyNs_ - cycle.startNs);
    return static_cast<int64_t>(std::floor(ns * cycle.rate * 1e-9 + 0.5));
  }

 private:
  int64_t latencyNs_;
};
