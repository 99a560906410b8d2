#pragma once

#include <cstdint>
#include <vector>

#include "prepare/BarGrid.h"
#include "prepare/window/model/PlanEdit.h"

namespace prepwin {

// The tick where `measure` begins, in the grid's own meters; the lead-in's
// measures (0 and below) step back by the first measure's length and may
// begin before tick 0.
int64_t BarTick(const prep::BarGrid& grid, long long measure);

// The measure whose bar line is nearest to `tick`.
long long NearestBar(const prep::BarGrid& grid, double tick);

// The measures the timeline shows: from 1 up to the one where the song's
// last note ends, at least `planMeasures`.
int ShownMeasures(const prep::BarGrid& grid, uint64_t endTick, int planMeasures);

// The plan moved onto another grid: each block starts at the bar line of
// `to` nearest to where it started on `from`, within measures 1 to
// `measures`. Blocks that would land on one measure keep the first.
std::vector<LaneEntry> TranslatePlan(const std::vector<LaneEntry>& plan, const prep::BarGrid& from,
                                     const prep::BarGrid& to, int measures);

}  // namespace prepwin
