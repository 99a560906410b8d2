#pragma once

#include <vector>

#include "prepare/structure/MeasureFeatures.h"
#include "prepare/structure/SimilarityMatrix.h"

namespace prep {

// How sharply the music changes before each measure of [begin, end): the
// similarity within the four measures on each side less the similarity
// across, from `similarity`. `novelty[x]` is left alone outside (begin, end).
void AddNovelty(const SimilarityMatrix& similarity, int begin, int end,
                std::vector<double>& novelty);

// Where the tune comes in or stops, before each measure of (begin, end): 1
// where it has been away, or stays away, for two measures or more, 0.5 for a
// single measure without it, 0 elsewhere. A pickup into a measure counts with
// that measure.
std::vector<double> TuneEdges(const std::vector<MeasureFeatures>& m, int begin, int end);

// Where a part (an instrument on its channel) comes in or stops for good,
// before each measure of (begin, end), 0 to 1: 1 where it plays in every
// measure of the four on one side and in none on the other; less where the
// change is less clean.
std::vector<double> PartEdges(const std::vector<MeasureFeatures>& m, int begin, int end);

// The stretches of [begin, end) where the tune is away for two measures or
// more: an intro before it comes in, interludes, a close after it.
std::vector<std::pair<int, int>> QuietStretches(const std::vector<MeasureFeatures>& m, int begin,
                                                int end);

// The measures of (begin, end) where the tune comes back after a single
// measure's rest: a new phrase begins there.
std::vector<int> TuneReturns(const std::vector<MeasureFeatures>& m, int begin, int end);

// True where the tune sounds in the measure (a pickup at its end aside).
bool TuneIn(const MeasureFeatures& m);

// True where the tune only closes the phrase before in the measure: it
// holds a note through it, or strikes its last note on the first beat and
// holds it while the next phrase is led into with a pickup (`next`, the
// measure after, or null). `slots` and `beats` a measure.
bool TuneHolds(const MeasureFeatures& m, const MeasureFeatures* next, int slots, int beats);

// Where phrases of a sung tune begin in [begin, end) that `chosen` (the
// boundaries found) leaves out: every eight measures from `begin`, unless a
// chosen boundary lies within two measures. The families of the music on
// each side decide whether a section begins there.
std::vector<int> PhraseGrid(const std::vector<int>& chosen, int begin, int end);

// The measures of (begin, end) where a section begins: chosen together from
// the evidence for each (above `threshold` it counts for a boundary, below
// against), so that phrases of 4 and 8 measures win over odd lengths when the
// evidence is close, and one-measure phrases almost never happen.
// `tail` measures follow `end` and belong to the last phrase (a closing chord).
std::vector<int> ChooseBoundaries(const std::vector<double>& evidence, int begin, int end,
                                  double threshold, int tail = 0);

}  // namespace prep
