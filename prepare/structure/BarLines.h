#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "prepare/BarGrid.h"
#include "prepare/Meter.h"
#include "prepare/MidiSong.h"

namespace prep {

// Where the music itself puts its bar lines, whatever the file writes: the
// beats where chords and the bass change, where long notes, the kick and the
// crash land, and the louder notes. Deterministic; every finding names its
// evidence.
struct BarLines {
  bool sure = false;        // the evidence is strong enough to act on
  bool fileAgrees = false;  // the file's own bar lines are the music's
  uint64_t firstBar = 0;    // the first downbeat at or after the music's first note
  Meter meter;              // the meter the music counts
  double pickupBeats = 0;   // `firstBar` in beats of `meter`: what --pickup takes
  uint64_t firstNote = 0;   // of the music a prepare keeps (channel 10's drums left out)
  double downbeat = 0;      // how much the downbeats stand out above the average beat
  double margin = 0;        // ... above the next best place for them
  double meterMargin = 0;   // the meter chosen against the next best
  Meter fileMeter;          // what the file writes at its first note
  std::string evidence;     // "chord changes, bass notes and the kick"
};

// Finds the meter and measure 1 from the song's notes. Where nothing clear
// stands out, `sure` stays false and the other fields say what was seen.
BarLines FindBarLines(const MidiSong& song);

// The bar grid a prepare and the analysis count on: the music's where it is
// sure, otherwise the file's with measure 1 at tick 0.
BarGrid GridFromMusic(const MidiSong& song, const BarLines& found);

// What --pickup auto hands a prepare: `pickupBeats` puts measure 1 where the
// music has it (in beats of the file's meter) and `meter` becomes the
// music's where the file's measures are not whole measures of it. Nothing
// changes when the finding is not sure.
void PickupFound(const MidiSong& song, const BarLines& found, double& pickupBeats,
                 std::optional<Meter>& meter);

// --info's line on the finding, with the --pickup or --meter it suggests.
std::string BarLinesLine(const BarLines& found);

}  // namespace prep
