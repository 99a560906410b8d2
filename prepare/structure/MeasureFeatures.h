#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "prepare/BarGrid.h"
#include "prepare/MidiSong.h"

namespace prep {

using Chroma = std::array<float, 12>;

// What one measure holds, as the structure analysis compares it.
struct MeasureFeatures {
  // The harmony, beat by beat: sounding time per pitch class (drums and the
  // tune left out), and the lowest pitch class held through the beat (-1 for
  // none).
  std::vector<Chroma> beatChroma;
  std::vector<int8_t> bass;
  // The same by halves of the measure (a whole measure of three beats): the
  // pitch classes sounding, and how often each is the bass, so that a
  // walking bass or an arpeggio played another way compares alike.
  std::vector<Chroma> cellChroma, cellBass;
  Chroma pitchClass{};  // the whole measure's, the tune included
  // The tune: slot * 128 + key of each of its notes, and its sounding time
  // before the last quarter of the measure (0 to 1), where a pickup into the
  // next measure does not count.
  std::vector<uint16_t> melody;
  float melodyTime = 0;

  int onsets = 0;                // notes that start here, drums left out
  int drumOnsets = 0;            // channel-10 notes that start here
  float meanPitch = 0;           // of the notes that start here
  std::vector<uint16_t> voices;  // channel * 128 + program of each part that sounds
  std::vector<uint16_t> band;    // the same, the tune left out
  std::vector<uint16_t> drums;   // eighth * 16 + kind of each drum hit, one entry a hit
  std::vector<uint32_t> notes;   // (slot * 16 + channel) * 128 + key of each other note
  std::vector<uint16_t> rhythm;  // eighth * 16 + channel of each other note: the parts' rhythm
  bool sounding = false;         // any note sounds in it
  bool lateSound = false;        // a note starts after its first quarter or sounds past its middle
  bool lateOnset = false;        // a note other than drums starts after its first quarter
  int lateDrumOnsets = 0;        // drum notes after its first quarter
  bool crash = false;            // a crash cymbal on its first beat
  bool heldLate = false;         // a note other than drums sounds past its middle
};

struct MeasureScan {
  std::vector<MeasureFeatures> measures;  // up to the last measure where a note starts
  bool hasDrums = false;                  // channel 10 plays drums (not markers)
  bool hasMelody = false;                 // a part carries the tune
  int slots = 16;                         // onset slots a measure, two to an eighth
  int beats = 4;                          // beats a measure
};

// Reads the song's notes onto the grid. Channel 10 counts as drums unless it
// holds marker notes only.
MeasureScan ScanMeasures(const MidiSong& song, const BarGrid& grid);

}  // namespace prep
