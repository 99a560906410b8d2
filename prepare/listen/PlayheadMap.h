#pragma once

#include <cstdint>
#include <vector>

#include "prepare/listen/ScheduleCollector.h"

namespace prep {

// Where in its schedule a run stands at a clock time. The player times each
// message from the last tempo change it met, anchored at that change's own
// due time, and the preview applies every tempo tag as it plays: so the
// schedule position is a chain of straight pieces, one per tempo tag, known
// before the run begins.
class PlayheadMap {
 public:
  PlayheadMap() = default;
  // A run of `msgs` (in time order) begun at `startNs` with the tempo offset
  // `percent`.
  PlayheadMap(int64_t startNs, int percent, const std::vector<CompiledMsg>& msgs);

  // The schedule position in milliseconds at clock time `nowNs`; 0 before
  // the start.
  double MsAt(int64_t nowNs) const;

 private:
  struct Piece {
    int64_t atNs;
    double atMs;
    double speed;
  };
  std::vector<Piece> pieces_;
};

}  // namespace prep
