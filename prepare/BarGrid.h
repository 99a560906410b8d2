#pragma once

#include <cstdint>

#include "prepare/Meter.h"
#include "prepare/MidiSong.h"
#include "prepare/SongTimeline.h"

namespace prep {

// The song's bar lines: the meter in force and the song tick where measure 1
// begins. Ticks before `firstBar` are the lead-in (a pickup); measures count
// from 1 at `firstBar`, every `measureTicks` ticks.
struct BarGrid {
  Meter meter;
  bool meterAssumed = false;  // the song has no time signature: 4/4
  bool meterLate = false;     // its first time signature comes after tick 0
  bool meterDoubled = false;  // several time signatures stand at tick 0
  double ticksPerQuarter = 480;
  uint64_t firstBar = 0;
  uint64_t measureTicks = 1920;  // of a playable meter; 4 quarters for any other

  // Ticks of one beat of the meter (its denominator's note value; a quarter
  // for a denominator no file means).
  double beatTicks() const {
    return meter.denominatorPower <= 6 ? ticksPerQuarter * 4 / meter.denominator()
                                       : ticksPerQuarter;
  }
  // The measure a tick falls in: 1 from `firstBar` on, 0 or less before it.
  long long MeasureOf(uint64_t tick) const;
  // The number of whole measures from measure 1 up to `tick`, a measure begun
  // counting in full.
  long long MeasuresUntil(uint64_t tick) const;
};

// The meter in force at the song's first note: of several time signatures
// at one tick the last one read counts, except a 4/4 beside another meter;
// a song whose first time signature comes after its first note takes that
// first one.
BarGrid MeterGrid(const SongTimeline& tl, uint64_t firstNoteTick);

// The song's bar grid for analysis: the meter in force at its first note and
// measure 1 `pickupBeats` beats of that meter after tick 0.
BarGrid FindBarGrid(const MidiSong& song, double pickupBeats = 0);

}  // namespace prep
