#pragma once

#include <cstdint>

#include "prepare/MidiSong.h"

namespace prep {

// Where measure 1 begins and how long every measure is, in song ticks. The
// analysis counts measures on this grid only, so a pickup shifts it by
// moving `firstTick`.
struct BarGrid {
  uint64_t firstTick = 0;
  uint64_t measureTicks = 0;
};

// The grid of the song's first time signature; 4/4 when the song has none.
// Measure 1 begins `pickupQuarters` quarter notes after the song's start.
BarGrid SongBarGrid(const MidiSong& song, double pickupQuarters = 0);

}  // namespace prep
