#pragma once

#include <string>
#include <vector>

// A song's true structure as a benchmark reads it from a JSON truth file:
// runs of sections, each from a measure (counted from 1 on the song's own bar
// grid) with a label. Only the fields the benchmarks use are read.
struct TruthSection {
  int measure = 0;
  std::string label;
};

struct Truth {
  std::vector<TruthSection> sections;     // the first labelling
  std::vector<TruthSection> alternative;  // a second labelling, empty when none
  int totalMeasures = 0;
  double pickupBeats = 0;
  int divisionScale = 1;  // the rendered file's division is to be multiplied by this
};

// Reads `path`. Returns 0, or 1 with a one-line reason.
int ReadTruth(const std::string& path, Truth& truth, std::string& error);
