#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace prep {

// One entry of a section plan: at the first beat of `measure` (from 1) the
// keyboard switches to the section that marker key `key` stands for.
struct PlanEntry {
  int measure = 0;
  int key = 0;
  std::string name;
};

// The marker keys: 51 stop, 52 ending with fixed codes, 53 intro, 54 the
// chosen ending, 55 break, 56 pass (a pre-start marker before the first
// section), 57 to 60 main A to D, 61 fill, 62 pass.
constexpr int kKeyPreStart = 56;
constexpr int kKeyPass = 62;
constexpr int kFirstMarkerKey = 51;
constexpr int kLastMarkerKey = 62;
// The Queue command stops at the 500th marker: 499 is the last measure that
// can carry one.
constexpr int kMaxMarkers = 499;

// The marker key of a section name ("intro", "A" to "D", "fill", "break",
// "ending", "ending-fixed", "stop", in any case); 0 for an unknown name.
int SectionKey(std::string_view name);
// The section name of a marker key, or "pass" for 56 and 62.
std::string_view SectionName(int key);

// Parses "1:intro,5:A,13:fill" (entries separated by commas or new lines;
// "#" starts a comment up to the end of its line). Checks the names, the
// measures (from 1; the prepare leaves out entries past the markers' last
// measure, 499, and says so) and that no measure has two entries, and sorts
// the entries by measure. Returns 0, or 1 with a message naming the entry.
int ParsePlan(std::string_view text, std::vector<PlanEntry>& plan, std::string& error);

}  // namespace prep
