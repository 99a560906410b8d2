#pragma once

#include <cstdint>
#include <vector>

#include "prepare/Format1Writer.h"
#include "prepare/SectionPlan.h"

namespace prep {

// The marker notes of a section plan (sorted by measure, every entry within
// the song): one at the first tick of every measure that the Queue command
// counts (1 to 499), so that its count is the measure number. Before the
// first planned section a silent pre-start marker, which puts the MIDI start
// just before that section; the plan's sections with a short note; a silent
// pass marker where the plan has no change. Every tick stays within six digits.
std::vector<OutEvent> PlanMarkers(const std::vector<PlanEntry>& plan, int measures,
                                  uint32_t measureTicks, uint32_t division);

}  // namespace prep
