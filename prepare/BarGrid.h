#pragma once

#include <cstdint>
#include <vector>

#include "prepare/Meter.h"
#include "prepare/MidiSong.h"
#include "prepare/SongTimeline.h"

namespace prep {

// The song's bar lines, in its own meters: where measure 1 begins and how
// long each measure is. What a caller can rely on:
// - Measures count from 1 at `firstBar`; ticks before it are the lead-in (a
//   pickup or a silent start), measure 0 and below.
// - `measureTicks` is the true length of a measure of `meter`, the meter in
//   force at measure 1, in song ticks: 6 quarters for 6/4 and 12/8, 5 for
//   5/4. When `changes` is empty every measure has that length and measure m
//   begins at firstBar + (m - 1) * measureTicks.
// - A later time signature starts a measure of its own where it stands, as
//   in a score; `changes` lists them and MeasureOf, MeasureStart and
//   MeasureTicksAt follow them. Code that steps by `measureTicks` alone must
//   check `changes` first.
struct BarGrid {
  // A later meter: from `measure`, which begins at `tick`.
  struct Change {
    long long measure = 0;
    uint64_t tick = 0;
    Meter meter;
    uint64_t measureTicks = 0;
  };

  Meter meter;
  bool meterAssumed = false;  // the song has no time signature: 4/4
  bool meterLate = false;     // its first time signature comes after tick 0
  bool meterDoubled = false;  // several time signatures stand at tick 0
  double ticksPerQuarter = 480;
  uint64_t firstBar = 0;
  uint64_t measureTicks = 1920;
  std::vector<Change> changes;  // in time order, each after firstBar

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
  // Where measure `measure` begins; measures before 1 step back by the first
  // meter's length (not below tick 0).
  uint64_t MeasureStart(long long measure) const;
  uint64_t MeasureTicksAt(long long measure) const;
  Meter MeterAt(long long measure) const;

  // Moves measure 1 to `tick`, renumbering the changes after it; a change at
  // or before it becomes the meter of measure 1.
  void PlaceFirstBar(uint64_t tick);
};

// The ticks of one measure of `m` at `ticksPerQuarter`, at least 1.
uint64_t MeasureTicksOf(const Meter& m, double ticksPerQuarter);

// The song's meters from its time signatures, measure 1 at tick 0: the meter
// in force at the first note (of several time signatures at one tick the
// last one read counts, except a 4/4 beside another meter; a song whose
// first time signature comes after its first note takes that first one),
// then every later change up to the song's last message.
BarGrid MeterGrid(const SongTimeline& tl, uint64_t firstNoteTick);

// One meter for the whole song, measure 1 at `firstBar`: the grid a meter
// given on the command line writes.
BarGrid UniformGrid(const Meter& m, double ticksPerQuarter, uint64_t firstBar);

// Every measure of `g` from measure 1 on is a whole number of measures of
// `m`: a plan on `g` moves onto a grid of `m` measure by measure.
bool FilledBy(const BarGrid& g, const Meter& m);

// The song's bar grid for analysis: its own meters and measure 1
// `pickupBeats` beats of the first meter after tick 0.
BarGrid FindBarGrid(const MidiSong& song, double pickupBeats = 0);

}  // namespace prep
