#include "prepare/BarGrid.h"

#include <algorithm>
#include <cmath>

#include "prepare/SongScan.h"

namespace prep {

long long BarGrid::MeasureOf(uint64_t tick) const {
  const auto offset = static_cast<long long>(tick) - static_cast<long long>(firstBar);
  const auto m = static_cast<long long>(measureTicks);
  return (offset >= 0 ? offset / m : -((-offset + m - 1) / m)) + 1;
}

long long BarGrid::MeasuresUntil(uint64_t tick) const {
  if (tick <= firstBar) return 0;
  return static_cast<long long>((tick - firstBar + measureTicks - 1) / measureTicks);
}

BarGrid MeterGrid(const SongTimeline& tl, uint64_t firstNoteTick) {
  BarGrid g;
  g.ticksPerQuarter = tl.ticksPerQuarter;
  g.meterAssumed = tl.meters.empty();
  if (!tl.meters.empty()) {
    g.meter = tl.meters.front().meter;
    g.meterLate = tl.meters.front().tick > 0;
    uint64_t at = tl.meters.front().tick;
    for (const MeterAt& m : tl.meters) {
      if (m.tick > firstNoteTick) break;
      if (m.tick == 0 && m.meter != tl.meters.front().meter) g.meterDoubled = true;
      // A 4/4 beside another meter at one tick is a sequencer's default.
      if (m.tick == at && m.meter == Meter{4, 2} && g.meter != m.meter) continue;
      g.meter = m.meter;
      at = m.tick;
    }
  }
  const int q = g.meter.playable() ? g.meter.quartersPerMeasure() : 4;
  g.measureTicks = std::max<uint64_t>(1, std::llround(q * tl.ticksPerQuarter));
  return g;
}

BarGrid FindBarGrid(const MidiSong& song, double pickupBeats) {
  const SongTimeline tl = BuildTimeline(song);
  const NoteSpan all = ScanNotes(song, tl).Span(kAllChannels);
  BarGrid g = MeterGrid(tl, all.firstOn);
  g.firstBar = static_cast<uint64_t>(std::llround(std::max(0.0, pickupBeats) * g.beatTicks()));
  return g;
}

}  // namespace prep
