#pragma once

#include <string>
#include <vector>

#include "bench/prepare/TruthFile.h"
#include "prepare/structure/SuggestPlan.h"

// How a suggested plan agrees with a true one, summed over a set of songs.
//
// Section starts: the measures where a plan's entries stand (a fill's too),
// each plan's first entry left out (it only says where the music begins).
// A suggested start is a hit at the exact measure when a true start stands
// there, and within one measure when an unmatched true start stands at most
// one measure away (each true start matched once).
//
// Letter agreement: the share of the song's measures whose name agrees, after
// the suggested names are renamed one to one onto the true ones in the way
// that agrees best (an "A" found where the truth says "B" throughout counts
// as agreeing; two families found as one count once). Measures before the
// truth's first section are left out.
struct PlanScore {
  int songs = 0;
  double trueStarts = 0, suggestedStarts = 0, exactHits = 0, nearHits = 0;
  double measures = 0, sameLetter = 0;

  void Add(const std::vector<TruthSection>& truth, const std::vector<TruthSection>& suggested,
           int totalMeasures);

  double Precision(bool near) const;
  double Recall(bool near) const;
  double F(bool near) const;
  double Letters() const { return measures > 0 ? sameLetter / measures : 0; }
};

// "1:intro,5:A" as sections.
std::vector<TruthSection> SectionsOf(const std::string& planText);

// A start every `every` measures from the truth's first section, all one letter.
std::vector<TruthSection> EveryNMeasures(int first, int totalMeasures, int every);

// The figures of one set of songs: the suggestion and a start every 4 and
// every 8 measures against the truth, the plain plans, and the suggestions
// that are no plan --sections takes (reported as they come).
struct SetFigures {
  PlanScore found, every4, every8;
  int plain = 0, unusable = 0;

  // Adds one song `name`; with `verbose` prints its true plan and the
  // suggestion.
  void Add(const std::string& name, const Truth& truth, const prep::Suggestion& s, bool verbose);
  // The table: a heading, then the suggestion's row and the baselines'.
  void Print() const;
};

// One row of a benchmark table: the name, then recall, precision and F at the
// exact measure and within one, the letter agreement, and `extra`.
std::string ScoreRow(const std::string& name, const PlanScore& s, const std::string& extra = "");
std::string ScoreHeading();
