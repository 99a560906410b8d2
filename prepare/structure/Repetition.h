#pragma once

#include <vector>

#include "prepare/structure/SimilarityMatrix.h"

namespace prep {

// Where music returns: pairs of measures alike enough to count as the same
// music, kept only where they lie on a diagonal of at least two such pairs
// (two measures that return together), 0 to 1.
SimilarityMatrix Recurrence(const SimilarityMatrix& similarity);

// A stretch of music that returns: measures [from, from + length) come back
// at [to, to + length), `strength` 0 to 1 (longer and closer counts more).
struct Return {
  int from = 0, to = 0, length = 0;
  double strength = 0;
};

// Every stretch of two measures or more that returns, within [begin, end):
// the diagonals of the recurrence. A single measure played differently
// inside a longer stretch (a phrase ending varied) does not cut it.
std::vector<Return> FindReturns(const SimilarityMatrix& recurrence, int begin, int end);

// Where returning stretches start or end, before each measure of
// (begin, end), 0 to 1: the evidence of all of them together.
std::vector<double> ReturnEdges(const std::vector<Return>& returns, int n, int begin, int end);

}  // namespace prep
