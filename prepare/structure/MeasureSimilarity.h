#pragma once

#include "prepare/structure/MeasureFeatures.h"

namespace prep {

// How alike two measures are, 0 to 1: harmony (pitch classes), the notes
// themselves, which parts play, the drum pattern, density and register.
double MeasureSimilarity(const MeasureFeatures& a, const MeasureFeatures& b);

// How alike two measures are played, whatever their chords: which parts
// play, their rhythm, the drum pattern, density and register. Measures of one
// section share this even where the harmony moves every measure.
double TextureSimilarity(const MeasureFeatures& a, const MeasureFeatures& b);

// The drum patterns alone, 0 to 1 (1 when neither has drums).
double DrumSimilarity(const MeasureFeatures& a, const MeasureFeatures& b);

}  // namespace prep
