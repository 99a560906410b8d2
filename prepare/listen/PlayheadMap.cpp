/*
 * Builds a chain of straight pieces from clock nanoseconds to schedule milliseconds, one piece per
 * tempo tag, then reads a position from the piece in force.
 */
#include "prepare/listen/PlayheadMap.h"

#include <algorithm>
#include <cmath>

#include "quenta/Player.h"
#include "transport/PlayTag.h"

namespace prep {

PlayheadMap::PlayheadMap(int64_t startNs, int percent, const std::vector<CompiledMsg>& msgs) {
  pieces_.push_back({startNs, 0.0, SpeedOf(percent)});
  for (const CompiledMsg& m : msgs) {
    if (m.tag == 0) continue;
    const playtag::Decoded tag = playtag::Decode(m.tag);
    if (!tag.tempo) continue;
    const Piece& last = pieces_.back();
    // The tag's due time, as the player computes it.
    const int64_t dueNs = last.atNs + std::llround((m.timeMs - last.atMs) * 1e6 / last.speed);
    pieces_.push_back({dueNs, static_cast<double>(m.timeMs), SpeedOf(tag.tempoPercent)});
  }
}

double PlayheadMap::MsAt(int64_t nowNs) const {
  if (pieces_.empty() || nowNs <= pieces_.front().atNs) return 0.0;
  // upper_bound finds the first piece starting after nowNs, so the piece before it is in force.
  // That piece always exists, because earlier times returned already.
  const auto next = std::upper_bound(pieces_.begin(), pieces_.end(), nowNs,
                                     [](int64_t t, const Piece& p) { return t < p.atNs; });
  const Piece& p = *std::prev(next);
  return p.atMs + static_cast<double>(nowNs - p.atNs) * 1e-6 * p.speed;
}

}  // namespace prep
