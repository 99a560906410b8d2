#include "quenta/devices/jack/JackCycle.h"

#include <algorithm>

std::size_t RunCycle(const CycleTime& cycle, const FramePlacer& placer, OutRings& rings,
                     CycleSink& sink) {
  std::size_t written = 0;
  int64_t next = 0;  // the first frame still free in this cycle
  OutRings::Head head{};
  Producer from{};
  while (rings.Front(head, from)) {
    const int64_t offset = placer.OffsetOf(cycle, head.dueNs);
    if (offset >= static_cast<int64_t>(cycle.frames)) break;  // due in a later cycle
    const int64_t at = std::max(offset, next);
    uint8_t* dst = sink.Reserve(static_cast<uint32_t>(at), head.size);
    if (dst == nullptr) {
      if (written != 0) break;  // the port's buffer is full: the rest goes next cycle
      // Not even an empty buffer takes it: it never will, and must not hold
      // up everything behind it.
      rings.Pop(from, head);
      continue;
    }
    rings.Read(from, head, dst);
    rings.Pop(from, head);
    ++written;
    // Messages may share a frame; JACK keeps their order.
    next = at;
  }
  return written;
}

std::size_t RunCallback(const CycleReading& reading, CycleClock& clock, const FramePlacer& placer,
                        OutRings& rings, CycleSink& sink) {
  const int64_t startNs = clock.StartNs(reading);
  if (clock.Kind() == CycleKind::kRepeat) return 0;
  sink.Clear();
  if (clock.Kind() == CycleKind::kAfterGap) return 0;
  const CycleTime cycle{startNs, reading.frames, reading.rate};
  const std::size_t written = RunCycle(cycle, placer, rings, sink);
  if (written != 0) clock.Carrying();
  return written;
}
