#include "prepare/window/model/SongGrid.h"

#include <algorithm>
#include <cmath>

namespace prepwin {

prep::BarGrid GridFor(const prep::BarGrid& songGrid, const GridChoice& choice) {
  prep::BarGrid g = songGrid;
  if (choice.meter) {
    g.meter = *choice.meter;
    g.measureTicks = static_cast<uint64_t>(std::max<long long>(
        1, std::llround(choice.meter->quartersPerMeasure() * g.ticksPerQuarter)));
  }
  g.firstBar =
      static_cast<uint64_t>(std::llround(std::max(0.0, choice.pickupBeats) * g.beatTicks()));
  return g;
}

int64_t BarTick(const prep::BarGrid& grid, long long measure) {
  return static_cast<int64_t>(grid.firstBar) +
         (measure - 1) * static_cast<int64_t>(grid.measureTicks);
}

int ShownMeasures(const prep::BarGrid& grid, uint64_t endTick, int planMeasures) {
  const long long m = std::max<long long>(grid.MeasuresUntil(endTick), planMeasures);
  return static_cast<int>(std::clamp<long long>(m, 1, 10'000'000));
}

std::vector<LaneEntry> TranslatePlan(const std::vector<LaneEntry>& plan, const prep::BarGrid& from,
                                     const prep::BarGrid& to, int measures) {
  std::vector<LaneEntry> out;
  for (const LaneEntry& e : plan) {
    const auto offset = static_cast<double>(BarTick(from, e.measure) - BarTick(to, 1));
    const long long m = std::llround(offset / static_cast<double>(to.measureTicks)) + 1;
    LaneEntry moved = e;
    moved.measure = static_cast<int>(std::clamp<long long>(m, 1, std::max(1, measures)));
    if (!out.empty() && out.back().measure >= moved.measure) continue;
    out.push_back(std::move(moved));
  }
  return out;
}

}  // namespace prepwin
