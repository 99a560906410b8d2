#pragma once

#include "prepare/structure/MeasureFeatures.h"

namespace prep {

// How alike two measures are played, whatever their chords: which parts
// play, their rhythm, the drum pattern, density and register. Measures of one
// section share this even where the harmony moves every measure.
double TextureSimilarity(const MeasureFeatures& a, const MeasureFeatures& b);

// The drum patterns alone, 0 to 1 (1 when neither has drums).
double DrumSimilarity(const MeasureFeatures& a, const MeasureFeatures& b);

// The harmony beat by beat: the pitch classes sounding and the bass, 0 to 1.
double HarmonySimilarity(const MeasureFeatures& a, const MeasureFeatures& b);

// Whether the tune plays in the measure.
bool HasTune(const MeasureFeatures& m);

// The tune: its notes, where they fall and their pitches, 0 to 1; -1 when
// neither measure has any of it.
double MelodySimilarity(const MeasureFeatures& a, const MeasureFeatures& b);

// What two measures play, whatever the instruments, from their
// HarmonySimilarity and MelodySimilarity: the harmony, and the tune more
// where either has it, its notes as far as `tuneWeight` (0 to 1) trusts them;
// the tune in one measure only always counts against.
double ContentSimilarity(double harmony, double melody, double tuneWeight = 1,
                         bool tuneInOneOnly = false);

}  // namespace prep
