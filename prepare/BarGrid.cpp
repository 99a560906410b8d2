#include "prepare/BarGrid.h"

#include <algorithm>
#include <cmath>

#include "prepare/SongScan.h"

namespace prep {
namespace {

long long FloorDiv(long long a, long long b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

uint64_t MeasureTicksOf(const Meter& m, double ticksPerQuarter) {
  return std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(m.quarters() * ticksPerQuarter)));
}

long long BarGrid::MeasureOf(uint64_t tick) const {
  for (auto c = changes.rbegin(); c != changes.rend(); ++c)
    if (tick >= c->tick)
      return c->measure + static_cast<long long>((tick - c->tick) / c->measureTicks);
  const auto offset = static_cast<long long>(tick) - static_cast<long long>(firstBar);
  return FloorDiv(offset, static_cast<long long>(measureTicks)) + 1;
}

long long BarGrid::MeasuresUntil(uint64_t tick) const {
  if (tick <= firstBar) return 0;
  const long long m = MeasureOf(tick);
  return MeasureStart(m) == tick ? m - 1 : m;
}

uint64_t BarGrid::MeasureStart(long long measure) const {
  for (auto c = changes.rbegin(); c != changes.rend(); ++c)
    if (measure >= c->measure)
      return c->tick + static_cast<uint64_t>(measure - c->measure) * c->measureTicks;
  const long long t =
      static_cast<long long>(firstBar) + (measure - 1) * static_cast<long long>(measureTicks);
  return static_cast<uint64_t>(std::max(0LL, t));
}

uint64_t BarGrid::MeasureTicksAt(long long measure) const {
  return MeasureStart(measure + 1) - MeasureStart(measure);
}

Meter BarGrid::MeterAt(long long measure) const {
  for (auto c = changes.rbegin(); c != changes.rend(); ++c)
    if (measure >= c->measure) return c->meter;
  return meter;
}

void BarGrid::PlaceFirstBar(uint64_t tick) {
  firstBar = tick;
  std::vector<Change> later;
  for (const Change& c : changes) {
    if (c.tick <= firstBar) {
      meter = c.meter;
      measureTicks = c.measureTicks;
      continue;
    }
    later.push_back(c);
  }
  changes.clear();
  // Each change begins a measure; a measure it cuts short counts as one.
  for (Change c : later) {
    c.measure = MeasuresUntil(c.tick) + 1;
    changes.push_back(c);
  }
}

BarGrid MeterGrid(const SongTimeline& tl, uint64_t firstNoteTick) {
  BarGrid g;
  g.ticksPerQuarter = tl.ticksPerQuarter;
  g.meterAssumed = tl.meters.empty();
  std::vector<MeterAt> later;
  if (!tl.meters.empty()) {
    g.meter = tl.meters.front().meter;
    g.meterLate = tl.meters.front().tick > 0;
    uint64_t at = tl.meters.front().tick;
    for (const MeterAt& m : tl.meters) {
      if (m.tick > firstNoteTick && m.tick > tl.meters.front().tick) {
        // Of several time signatures at one tick the last one counts.
        if (!later.empty() && later.back().tick == m.tick)
          later.back() = m;
        else if (m.tick <= tl.lastTick)
          later.push_back(m);
        continue;
      }
      if (m.tick == 0 && m.meter != tl.meters.front().meter) g.meterDoubled = true;
      // A 4/4 beside another meter at one tick is a sequencer's default.
      if (m.tick == at && m.meter == Meter{4, 2} && g.meter != m.meter) continue;
      g.meter = m.meter;
      at = m.tick;
    }
  }
  g.measureTicks = MeasureTicksOf(g.meter, tl.ticksPerQuarter);
  Meter now = g.meter;
  for (const MeterAt& m : later) {
    if (m.meter == now) continue;
    now = m.meter;
    g.changes.push_back({0, m.tick, m.meter, MeasureTicksOf(m.meter, tl.ticksPerQuarter)});
  }
  // A change back to the meter before it at the same tick leaves nothing.
  g.PlaceFirstBar(0);
  return g;
}

BarGrid UniformGrid(const Meter& m, double ticksPerQuarter, uint64_t firstBar) {
  BarGrid g;
  g.meter = m;
  g.ticksPerQuarter = ticksPerQuarter;
  g.measureTicks = MeasureTicksOf(m, ticksPerQuarter);
  g.firstBar = firstBar;
  return g;
}

bool FilledBy(const BarGrid& g, const Meter& m) {
  const uint64_t ticks = MeasureTicksOf(m, g.ticksPerQuarter);
  if (g.measureTicks % ticks != 0) return false;
  for (const BarGrid::Change& c : g.changes)
    if (c.measureTicks % ticks != 0 || (c.tick - g.firstBar) % ticks != 0) return false;
  return true;
}

BarGrid FindBarGrid(const MidiSong& song, double pickupBeats) {
  const SongTimeline tl = BuildTimeline(song);
  const NoteSpan all = ScanNotes(song, tl).Span(kAllChannels);
  BarGrid g = MeterGrid(tl, all.firstOn);
  g.PlaceFirstBar(static_cast<uint64_t>(std::llround(std::max(0.0, pickupBeats) * g.beatTicks())));
  return g;
}

}  // namespace prep
