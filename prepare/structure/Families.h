#pragma once

#include <vector>

#include "prepare/structure/SimilarityMatrix.h"

namespace prep {

// A stretch of measures [begin, end).
struct Span {
  int begin = 0, end = 0;
  int length() const { return end - begin; }
};

// How alike two stretches are: measure against measure in order, what they
// play and how they play it, each on average, less what the same music
// needs; 0 or more for the same music. The shorter one is laid where it fits
// the longer one best, whole times its length in (a chorus played once
// matches the same chorus played twice).
double SpanSimilarity(const SongSimilarity& s, const Span& a, const Span& b);

// Groups the stretches into families of the same music: the two closest
// groups join while their stretches are alike on average. Returns each
// stretch's family, numbered from 0 in order of first appearance; -1 for the
// stretches `skip` marks.
std::vector<int> GroupSpans(const SongSimilarity& s, const std::vector<Span>& spans,
                            const std::vector<char>& skip);

// Two halves of one section: short stretches of two families, played alike,
// that always play one after the other (wherever the first plays, the second
// follows, and the second never plays without the first before it), at
// least twice: the harmony moving on within a section. `family[i]` of the
// stretches `spans` in order; `barrier[i]` (a break, the tune away, a fill)
// keeps stretch i apart from the one before. Renames the second family to
// the first.
void JoinPairedFamilies(const SongSimilarity& s, const std::vector<Span>& spans,
                        std::vector<int>& family, const std::vector<char>& barrier);

}  // namespace prep
