/*
 * Queues the MIDI clock train, the MIDI starts and the final stop, all untagged and timed from the
 * compiler state's time base.
 */
#include "compile/ClockAndClosing.h"

#include "compile/CompilerState.h"
#include "compile/TimeBase.h"
#include "transport/StagedMessage.h"

namespace {
constexpr StagedMsg kClock{0xF8, 0, 0};
constexpr StagedMsg kStart{0xFA, 0, 0};
constexpr StagedMsg kStop{0xFC, 0, 0};
constexpr int32_t kNoTag = 0;

// A start falls 1 ms before its measure, never before 0.
int32_t StartTimeFor(const CompilerState& cs, int32_t measure) {
  const int64_t t = MeasureTimeMs(cs, measure) - 1;
  return ClampToInt32(t < 0 ? 0 : t);
}
}  // namespace

void QueueClockAndClosing(CQuentactrl1& ctl, const CompilerState& cs) {
  const int32_t endTime = EndTimeMs(cs, cs.LastTime);
  int64_t clocks = 0;
  if (endTime >= 0) {
    // Up to and including the first clock after the end time.
    int64_t t = 0;
    // At least one clock is queued, and the last is the first whose time exceeds the end time;
    // clocks then counts them, so the stop takes the next slot.
    do {
      t = ClockTimeMs(cs, clocks);
      QueueAt(ctl, kClock, ClampToInt32(t), kNoTag);
      ++clocks;
    } while (t <= endTime);
  }

  if (cs.Started) QueueAt(ctl, kStart, StartTimeFor(cs, cs.PreStartCount), kNoTag);
  for (int32_t measure : cs.StartPos) {
    // The pre-start measure gets a start only from the line above.
    if (measure != cs.PreStartCount) QueueAt(ctl, kStart, StartTimeFor(cs, measure), kNoTag);
  }

  QueueAt(ctl, kStop, ClampToInt32(ClockTimeMs(cs, clocks)), kNoTag);
}
