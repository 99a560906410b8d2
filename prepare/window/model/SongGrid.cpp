/*
 * Converts between measure numbers and song ticks on a bar grid, sizes the timeline, and moves a
 * plan from one grid to another by way of ticks: TranslatePlan turns each block's measure into a
 * tick with BarTick on the old grid, then back into a measure with NearestBar on the new one.
 */
#include "prepare/window/model/SongGrid.h"

#include <algorithm>
#include <cmath>

namespace prepwin {

int64_t BarTick(const prep::BarGrid& grid, long long measure) {
  if (measure >= 1) return static_cast<int64_t>(grid.MeasureStart(measure));
  // With firstBar 960 and a first measure of 1920 ticks, measure 0 starts at -960 and measure -1
  // at -2880.
  return static_cast<int64_t>(grid.firstBar) -
         (1 - measure) * static_cast<int64_t>(grid.MeasureTicksAt(1));
}

long long NearestBar(const prep::BarGrid& grid, double tick) {
  const long long m = grid.MeasureOf(static_cast<uint64_t>(std::max(0.0, tick)));
  const double from = static_cast<double>(BarTick(grid, m));
  const double to = static_cast<double>(BarTick(grid, m + 1));
  // A tick exactly halfway between two bar lines goes to the earlier measure.
  return tick - from <= to - tick ? m : m + 1;
}

int ShownMeasures(const prep::BarGrid& grid, uint64_t endTick, int planMeasures) {
  const long long m = std::max<long long>(grid.MeasuresUntil(endTick), planMeasures);
  return static_cast<int>(std::clamp<long long>(m, 1, 10'000'000));
}

std::vector<LaneEntry> TranslatePlan(const std::vector<LaneEntry>& plan, const prep::BarGrid& from,
                                     const prep::BarGrid& to, int measures) {
  std::vector<LaneEntry> out;
  for (const LaneEntry& e : plan) {
    const long long m = NearestBar(to, static_cast<double>(BarTick(from, e.measure)));
    LaneEntry moved = e;
    moved.measure = static_cast<int>(std::clamp<long long>(m, 1, std::max(1, measures)));
    // A block landing on or before the measure already kept is skipped, so the result stays
    // strictly increasing.
    if (!out.empty() && out.back().measure >= moved.measure) continue;
    out.push_back(std::move(moved));
  }
  return out;
}

}  // namespace prepwin
