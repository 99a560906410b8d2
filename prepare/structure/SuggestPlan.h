#pragma once

#include <string>
#include <vector>

#include "prepare/BarGrid.h"
#include "prepare/MidiSong.h"
#include "prepare/SectionPlan.h"
#include "prepare/structure/MeasureFeatures.h"

namespace prep {

// One row of a suggested plan: from `measure` to `lastMeasure` (both counted
// from 1 on the grid) the keyboard plays `section`, for the reason `why`.
struct SuggestedSection {
  int measure = 0;
  int lastMeasure = 0;
  std::string section;  // a name ParsePlan knows
  std::string why;
};

struct Suggestion {
  std::vector<SuggestedSection> sections;
  int measures = 0;    // measures the analysis saw
  bool plain = false;  // the structure was unclear: one main section and the ending
  std::string note;    // one line on what was found

  std::vector<PlanEntry> Plan() const;
};

// Suggests a section plan from the song's own structure on `grid`: measures
// compared beat by beat (harmony, the tune, the parts and their rhythm,
// drums); sections begin where stretches that return begin and end, where
// the tune comes in or stops and where the playing changes, on phrases of
// four measures; music that returns shares a letter, also under other
// instruments; the plan closes with an ending. Deterministic; every row says
// why.
Suggestion SuggestPlan(const MidiSong& song, const BarGrid& grid);
Suggestion SuggestPlan(const MeasureScan& scan);

}  // namespace prep
