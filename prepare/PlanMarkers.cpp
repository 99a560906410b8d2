/*
 * Builds the marker track of a section plan. It places one channel-10 note-on at the first tick of
 * each measure, up to the lower of `measures` and kMaxMarkers. A measure where the next plan entry
 * falls gets that entry's key at velocity 100, with a note-off a sixteenth later. Every other
 * measure gets a velocity-0 note-on: kKeyPreStart before the first entry, kKeyPass after it.
 */
#include "prepare/PlanMarkers.h"

#include <algorithm>

namespace prep {

std::vector<OutEvent> PlanMarkers(const std::vector<PlanEntry>& plan, int measures,
                                  uint32_t measureTicks, uint32_t division) {
  std::vector<OutEvent> markers;
  if (plan.empty()) return markers;
  const int first = plan.front().measure;
  const int last = std::min(measures, kMaxMarkers);
  // The hold is at least one tick, so the note-off never shares its note-on's tick when the
  // division is below 4.
  const uint32_t hold = std::max<uint32_t>(1, division / 4);  // a sixteenth
  std::size_t next = 0;
  for (int measure = 1; measure <= last; ++measure) {
    const auto tick = static_cast<uint32_t>(static_cast<uint64_t>(measure - 1) * measureTicks);
    // `next` only moves forward, so entries must be sorted by measure with at most one per measure
    // to be written.
    if (next < plan.size() && plan[next].measure == measure) {
      const auto key = static_cast<uint8_t>(plan[next++].key);
      markers.push_back(Out(tick, {0x99, key, 100}));
      // The note-off is clamped to kMaxLineTick, so it stays within six digits.
      markers.push_back(Out(std::min(tick + hold, kMaxLineTick), {0x89, key, 64}));
    } else {
      const uint8_t key = measure < first ? kKeyPreStart : kKeyPass;
      markers.push_back(Out(tick, {0x99, key, 0}));
    }
  }
  return markers;
}

}  // namespace prep
