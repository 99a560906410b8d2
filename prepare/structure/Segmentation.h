#pragma once

#include <vector>

#include "prepare/structure/MeasureFeatures.h"

namespace prep {

// How sharply the music changes before each measure of [begin, end): the
// similarity within the four measures on each side less the similarity
// across. `novelty[x]` is 0 outside (begin, end).
void AddNovelty(const std::vector<MeasureFeatures>& m, int begin, int end,
                std::vector<double>& novelty);

// The measures of (begin, end) where a section begins: peaks of the novelty
// above `threshold`, chosen together so that phrases of 4 and 8 measures win
// over odd lengths when the peaks are close, and one-measure phrases almost
// never happen.
// `tail` measures follow `end` and belong to the last phrase (a closing chord).
std::vector<int> ChooseBoundaries(const std::vector<double>& novelty, int begin, int end,
                                  double threshold, int tail = 0);

}  // namespace prep
