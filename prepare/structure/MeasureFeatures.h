#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "prepare/BarGrid.h"
#include "prepare/MidiSong.h"

namespace prep {

// What one measure holds, as the structure analysis compares it.
struct MeasureFeatures {
  std::array<float, 12> pitchClass{};  // sounding time per pitch class, drums left out
  int onsets = 0;                      // notes that start here, drums left out
  int drumOnsets = 0;                  // channel-10 notes that start here
  float meanPitch = 0;                 // of the notes that start here
  std::vector<uint16_t> voices;        // channel * 128 + program of each part that sounds
  std::vector<uint16_t> drums;         // slot * 128 + key of each drum hit (16 slots a measure)
  std::vector<uint32_t> notes;         // (slot * 16 + channel) * 128 + key of each other note
  std::vector<uint16_t> rhythm;        // slot * 16 + channel of each other note: the parts' rhythm
  bool sounding = false;               // any note sounds in it
  bool lateSound = false;  // a note starts after its first quarter or sounds past its middle
  bool lateOnset = false;  // a note other than drums starts after its first quarter
  int lateDrumOnsets = 0;  // drum notes after its first quarter
  bool crash = false;      // a crash cymbal on its first beat
  bool heldLate = false;   // a note other than drums sounds past its middle
};

struct MeasureScan {
  std::vector<MeasureFeatures> measures;  // up to the last measure where a note starts
  bool hasDrums = false;                  // channel 10 plays drums (not markers)
};

// Reads the song's notes onto the grid. Channel 10 counts as drums unless it
// holds marker notes only.
MeasureScan ScanMeasures(const MidiSong& song, const BarGrid& grid);

}  // namespace prep
