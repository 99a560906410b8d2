/*
 * Builds the analysis measure grid from the song's first time signature (4/4 when none), turning a
 * pickup given in quarter notes into the tick where measure 1 begins.
 */
#include "prepare/structure/BarGrid.h"

#include <algorithm>
#include <cmath>

#include "prepare/SongTimeline.h"

namespace prep {

BarGrid SongBarGrid(const MidiSong& song, double pickupQuarters) {
  const SongTimeline tl = BuildTimeline(song);
  const Meter m = tl.meters.empty() ? Meter{4, 2} : tl.meters.front().meter;
  double quarters = m.quartersPerMeasure();
  // A meter the player cannot count still gives a grid to analyse on.
  if (quarters == 0 && m.denominatorPower <= 6 && m.numerator > 0)
    quarters = m.numerator * 4.0 / m.denominator();
  // Covers a zero numerator or any meter still unusable after the fallback above.
  if (quarters <= 0) quarters = 4;
  BarGrid g;
  if (pickupQuarters > 0)
    g.firstTick = static_cast<uint64_t>(std::llround(pickupQuarters * tl.ticksPerQuarter));
  // For example, 3/4 at 480 ticks a quarter gives 1440; the floor of one tick holds even when
  // ticks per quarter is zero.
  g.measureTicks =
      std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(quarters * tl.ticksPerQuarter)));
  return g;
}

}  // namespace prep
