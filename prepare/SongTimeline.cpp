/*
 * Turns a parsed song into song time: BuildTimeline lays format 2 patterns end to end, reads tempo
 * and time-signature meta events at song ticks, sorts them, keeps one tempo per tick and hands
 * them to a TempoMap. TempoMap stores the milliseconds elapsed at each tempo change, so Ms finds
 * the change in force by binary search and adds the rest. SongTimeline::Ms bypasses the tempo map
 * for time-code songs.
 */
#include "prepare/SongTimeline.h"

#include <algorithm>

namespace prep {

SongTimeline BuildTimeline(const MidiSong& song) {
  SongTimeline t;
  uint64_t start = 0;
  for (const MidiTrack& track : song.tracks) {
    // Only format 2 offsets tracks; formats 0 and 1 play all tracks from tick 0.
    t.trackStart.push_back(song.format == 2 ? start : 0);
    // A pattern lasts to its end tick or its last event, whichever is later.
    start += std::max(track.endTick, track.events.empty() ? 0 : track.events.back().tick);
  }
  if (song.smpte()) {
    // A rate of 29 means 29.97 frames a second, 30000/1001.
    const double fps = song.smpteFps() == 29 ? 30000.0 / 1001.0 : song.smpteFps();
    t.ticksPerSecond = fps * song.ticksPerFrame();
    // A quarter at the 120 bpm default: 25 fps with 40 ticks a frame gives 1000 ticks a second and
    // 500 ticks a quarter.
    t.ticksPerQuarter = t.ticksPerSecond * kDefaultTempo / 1e6;
  } else {
    t.ticksPerQuarter = song.division;
  }
  std::vector<TempoAt> tempos;
  for (std::size_t i = 0; i < song.tracks.size(); ++i) {
    for (const MidiEvent& e : song.tracks[i].events) {
      const uint64_t tick = e.tick + t.trackStart[i];
      if (e.isChannel()) {
        t.lastTick = std::max(t.lastTick, tick);
        continue;
      }
      // Only meta events carry tempo and meter; system exclusive is skipped.
      if (e.status != 0xFF) continue;
      const uint8_t* p = song.bytesOf(e);
      // A tempo is three big-endian bytes; other lengths are ignored.
      if (e.data1 == 0x51 && song.lengthOf(e) == 3) {
        const uint32_t us = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
        if (song.smpte())
          ++t.timeCodeTempos;
        else if (us == 0)
          ++t.zeroTempos;
        else
          tempos.push_back({tick, us});
      } else if (e.data1 == 0x58 && song.lengthOf(e) >= 2) {
        t.meters.push_back({tick, Meter{p[0], p[1]}});
      }
    }
  }
  const auto byTick = [](const auto& a, const auto& b) { return a.tick < b.tick; };
  std::stable_sort(tempos.begin(), tempos.end(), byTick);
  std::stable_sort(t.meters.begin(), t.meters.end(), byTick);
  // Of several tempos at one tick the last one counts.
  std::vector<TempoAt> kept;
  for (const TempoAt& x : tempos) {
    if (!kept.empty() && kept.back().tick == x.tick)
      kept.back() = x;
    else
      kept.push_back(x);
  }
  // Sorting before TempoMap meets its rule of time order, one per tick.
  t.tempo = TempoMap(std::move(kept), t.ticksPerQuarter);
  return t;
}

TempoMap::TempoMap(std::vector<TempoAt> tempos, double ticksPerQuarter)
    : tempos_(std::move(tempos)), ticksPerQuarter_(ticksPerQuarter) {
  double ms = 0;
  uint64_t at = 0;
  uint32_t us = kDefaultTempo;
  for (const TempoAt& x : tempos_) {
    // Time to this change at the tempo before it: at 480 ticks a quarter, a change at tick 960
    // comes at 960 × 500000 / 1000 / 480 = 1000 ms.
    ms += static_cast<double>(x.tick - at) * us / 1000.0 / ticksPerQuarter_;
    ms_.push_back(ms);
    at = x.tick;
    us = x.usPerQuarter;
  }
}

// Continuing the example, if the change at 960 sets 600000 us, tick 1440 is 1000 + 480 × 600000 /
// 1000 / 480 = 1600 ms.
double TempoMap::Ms(uint64_t tick) const {
  const auto it = std::upper_bound(tempos_.begin(), tempos_.end(), tick,
                                   [](uint64_t t, const TempoAt& x) { return t < x.tick; });
  // Before the first tempo event, or with none, the 120 bpm default applies from tick 0.
  if (it == tempos_.begin())
    return static_cast<double>(tick) * kDefaultTempo / 1000.0 / ticksPerQuarter_;
  const std::size_t i = static_cast<std::size_t>(it - tempos_.begin()) - 1;
  return ms_[i] + static_cast<double>(tick - tempos_[i].tick) * tempos_[i].usPerQuarter / 1000.0 /
                      ticksPerQuarter_;
}

double SongTimeline::Ms(uint64_t tick) const {
  // Time code runs at a fixed rate, whatever tempos the file holds.
  if (ticksPerSecond > 0) return static_cast<double>(tick) * 1000.0 / ticksPerSecond;
  return tempo.Ms(tick);
}

}  // namespace prep
