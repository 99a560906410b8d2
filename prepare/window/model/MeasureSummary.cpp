/*
 * Builds the per-part grid of measure cells from the sketch's notes. Each note adds one to the
 * count of the measure it starts in and widens the key range of every measure it reaches. Each
 * part's largest count is kept for scaling.
 */
#include "prepare/window/model/MeasureSummary.h"

#include <algorithm>

namespace prepwin {

void MeasureSummary::Build(const SongSketch& sketch, const prep::BarGrid& grid, int measures) {
  measures_ = std::max(measures, 0);
  // Each part has measures_ + 1 cells because cell 0 is the lead-in, so 8 measures give 9 cells a
  // part.
  const auto row = static_cast<std::size_t>(measures_ + 1);
  cells_.assign(sketch.parts.size() * row, MeasureCell{});
  busiest_.assign(sketch.parts.size(), 0);
  const auto cellOf = [&](uint64_t tick) {
    // Ticks before measure 1 fall in cell 0 and ticks past the last measure fall in the last cell,
    // so no index leaves the part's row.
    return static_cast<int>(std::clamp<long long>(grid.MeasureOf(tick), 0, measures_));
  };
  for (std::size_t p = 0; p < sketch.parts.size(); ++p) {
    MeasureCell* cells = cells_.data() + p * row;
    for (const SketchNote& n : sketch.parts[p].notes) {
      const int first = cellOf(n.start);
      // A note sounds in every measure it reaches; it ends just before its end tick.
      const int last = cellOf(n.length() > 0 ? n.end() - 1 : n.start);
      const auto key = static_cast<uint8_t>(n.key());
      // The count stops at the cell's maximum instead of wrapping to 0.
      if (cells[first].notes < UINT16_MAX) ++cells[first].notes;
      for (int m = first; m <= last; ++m) {
        cells[m].low = std::min(cells[m].low, key);
        cells[m].high = std::max(cells[m].high, key);
      }
    }
    for (std::size_t m = 0; m < row; ++m) busiest_[p] = std::max<int>(busiest_[p], cells[m].notes);
  }
}

}  // namespace prepwin
