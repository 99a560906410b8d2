#pragma once

#include <cstdint>
#include <vector>

#include "prepare/listen/ScheduleCollector.h"

namespace prep {

// Where a compiled schedule is cut, and how its messages were made.
struct ScheduleCut {
  int32_t cutMs = 0;        // the time of the measure's first tick
  int32_t clockCutMs = 0;   // the time of the MIDI clock on that tick
  int32_t noteOffLead = 1;  // how early the compiler queued note offs
  // Marker count (from 1) to its key, at [count - 1].
  std::vector<int> markerKeys;
  // Markers up to this count came before the first section (pre-start).
  int32_t preStartCount = 0;
  bool keyboard = false;  // send the clock, start, stop and sections too
};

struct CutResult {
  // From time 0: the state in force at the cut, then what is due from it on,
  // moved back by cutMs, in the order the compiler queued it.
  std::vector<CompiledMsg> msgs;
  int tempoPercent = 0;  // the tempo offset in force at the cut
};

// The part of a schedule (as the compiler queued it) that plays from a cut.
//
// Before the cut only the state is taken: per channel the last bank select,
// program, pan, sustain, reverb send and pitch bend, and the last tempo tag.
// With a keyboard, when its style runs there (a MIDI start came, and no stop
// marker since), the last marker that chose a section (not a fill, not a
// pass) is sent again, then MIDI start. Notes begun before the cut are left
// out with their note offs.
//
// From the cut on: everything, as queued; without a keyboard only the
// channel messages that are not markers (and the tempo tags, which the
// preview's tag handler applies).
CutResult CutSchedule(const std::vector<CompiledMsg>& queued, const ScheduleCut& cut);

}  // namespace prep
