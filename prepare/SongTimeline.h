#pragma once

#include <cstdint>
#include <vector>

#include "prepare/Meter.h"
#include "prepare/MidiSong.h"

namespace prep {

// Microseconds per quarter note before the first tempo event: 120 bpm.
constexpr uint32_t kDefaultTempo = 500'000;

struct TempoAt {
  uint64_t tick;
  uint32_t usPerQuarter;
};
struct MeterAt {
  uint64_t tick;
  Meter meter;
};

// Milliseconds of ticks under a tempo map.
class TempoMap {
 public:
  TempoMap() = default;
  // `tempos` in time order, one per tick.
  TempoMap(std::vector<TempoAt> tempos, double ticksPerQuarter);
  double Ms(uint64_t tick) const;
  const std::vector<TempoAt>& tempos() const { return tempos_; }

 private:
  std::vector<TempoAt> tempos_;
  std::vector<double> ms_;  // time of each tempo change
  double ticksPerQuarter_ = 480;
};

// The song's time: where each track starts (format 2 patterns play one after
// another), its tempo map and its time signatures, all at song ticks.
struct SongTimeline {
  std::vector<uint64_t> trackStart;
  TempoMap tempo;                // one tempo per tick, the last one written there; time code: none
  std::vector<MeterAt> meters;   // in time order
  double ticksPerQuarter = 480;  // at the song's tempo; time code: ticks per half second
  double ticksPerSecond = 0;     // time code only
  int zeroTempos = 0;            // tempo events of 0 microseconds, ignored
  int timeCodeTempos = 0;        // tempo events of a time-code song, which have no effect
  uint64_t lastTick = 0;         // of the last channel message

  // Milliseconds from the start of the song to `tick`.
  double Ms(uint64_t tick) const;
};

SongTimeline BuildTimeline(const MidiSong& song);

}  // namespace prep
