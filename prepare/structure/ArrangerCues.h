#pragma once

#include <vector>

#include "prepare/structure/MeasureFeatures.h"

namespace prep {

enum class Fill { kNone, kDrums, kDensity, kBand };

// What marks a section's edge in an arranger song by itself: a break (every
// part stops), a fill (one measure whose drums, or without drums its notes,
// break the groove and do not go on), and where the music runs.
struct ArrangerCues {
  int start = 0;  // the first measure that sounds
  // The measures analysed end here; a last measure that only holds the
  // closing chord comes after it and belongs to the section before.
  int end = 0;
  std::vector<char> isBreak;
  std::vector<Fill> fill;
  // A fill in which the drums keep their groove and only the band changes
  // (Fill::kBand): a part rests for the measure, or plays in it alone. It
  // names the last measure before a section found otherwise and moves no
  // boundary: a part resting for a measure is common inside sections too.
  std::vector<char> bandFill;

  bool breakAt(int m) const { return isBreak[static_cast<std::size_t>(m)] != 0; }
  Fill fillAt(int m) const { return fill[static_cast<std::size_t>(m)]; }
  bool bandFillAt(int m) const { return bandFill[static_cast<std::size_t>(m)] != 0; }
};

ArrangerCues FindArrangerCues(const MeasureScan& scan);

// The measures as their sections play them: a fill measure keeps what it
// plays but takes how it is played from the measure before, so that a phrase
// that ends in a fill compares like one that does not.
std::vector<MeasureFeatures> WithoutFills(const MeasureScan& scan, const ArrangerCues& cues);

// Whether the last measure of the section [begin, end) is a fill that leads
// out of it: it plays unlike the measures of the section before it (its
// drums or how its parts play), by more than they differ among themselves.
Fill FillBefore(const MeasureScan& scan, int begin, int end);

// A fill strong enough to mark a phrase inside a section: the groove comes
// back right after it.
bool StrongFill(const std::vector<MeasureFeatures>& f, int m);

}  // namespace prep
