#pragma once

#include <cstdint>
#include <vector>

#include "prepare/BarGrid.h"
#include "prepare/window/model/SongSketch.h"

namespace prepwin {

// How a part plays in one measure: the notes that start there and the range
// of keys that sound.
struct MeasureCell {
  uint16_t notes = 0;  // counted up to 65,535
  uint8_t low = 127, high = 0;
  bool sounds() const { return low <= high; }
};

// Each part's measures on a bar grid, for the timeline at coarse zoom: a
// cell per part and measure, cell 0 holding the lead-in before measure 1.
class MeasureSummary {
 public:
  void Build(const SongSketch& sketch, const prep::BarGrid& grid, int measures);

  int measures() const { return measures_; }
  // `measure` from 0 (the lead-in) to measures().
  const MeasureCell& At(std::size_t part, int measure) const {
    return cells_[part * static_cast<std::size_t>(measures_ + 1) +
                  static_cast<std::size_t>(measure)];
  }
  // The most notes any measure of `part` starts.
  int Busiest(std::size_t part) const { return busiest_[part]; }

 private:
  int measures_ = 0;
  std::vector<MeasureCell> cells_;
  std::vector<int> busiest_;
};

}  // namespace prepwin
