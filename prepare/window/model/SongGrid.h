#pragma once

#include <cstdint>
#include <vector>

#include "prepare/BarGrid.h"
#include "prepare/window/model/PlanEdit.h"

namespace prepwin {

// The bar grid the performer's choice makes of the song's own: the meter
// written (its measures as long as the player counts them) and measure 1
// `pickupBeats` beats of that meter after tick 0, as the prepare lays them.
prep::BarGrid GridFor(const prep::BarGrid& songGrid, const GridChoice& choice);

// The tick where `measure` begins; measures before 1 are the lead-in's and
// may begin before tick 0.
int64_t BarTick(const prep::BarGrid& grid, long long measure);

// The measures the timeline shows: from 1 up to the one where the song's
// last note ends, at least `planMeasures`.
int ShownMeasures(const prep::BarGrid& grid, uint64_t endTick, int planMeasures);

// The plan moved onto another grid: each block starts at the bar line of
// `to` nearest to where it started on `from`, within measures 1 to
// `measures`. Blocks that would land on one measure keep the first.
std::vector<LaneEntry> TranslatePlan(const std::vector<LaneEntry>& plan, const prep::BarGrid& from,
                                     const prep::BarGrid& to, int measures);

}  // namespace prepwin
