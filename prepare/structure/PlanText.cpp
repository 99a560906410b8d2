/*
 * Turns a Suggestion into text in three forms: the --sections argument, a table for --info-style
 * reading, and an editable sections file with each entry's reason as a comment.
 */
#include "prepare/structure/PlanText.h"

#include <cstdio>

namespace prep {
namespace {

std::string Range(const SuggestedSection& s) {
  // A one-measure section, or one whose last measure is not after its first, shows as "5"; a
  // longer one shows as "5-12".
  if (s.lastMeasure <= s.measure) return std::to_string(s.measure);
  return std::to_string(s.measure) + "-" + std::to_string(s.lastMeasure);
}

}  // namespace

std::string SectionsText(const Suggestion& s) {
  std::string out;
  for (const SuggestedSection& x : s.sections) {
    if (!out.empty()) out += ',';
    out += std::to_string(x.measure) + ":" + x.section;
  }
  return out;
}

std::vector<std::string> SuggestionTable(const Suggestion& s) {
  std::vector<std::string> lines;
  char buf[200];
  // Columns are 9 and 8 characters wide. snprintf cuts any row longer than the 200-byte buffer.
  std::snprintf(buf, sizeof buf, "%-9s %-8s %s", "measures", "section", "why");
  lines.push_back(buf);
  for (const SuggestedSection& x : s.sections) {
    std::snprintf(buf, sizeof buf, "%-9s %-8s %s", Range(x).c_str(), x.section.c_str(),
                  x.why.c_str());
    lines.push_back(buf);
  }
  // The note row is always added, even when there are no sections.
  lines.push_back((s.plain ? "plain plan: " : "") + s.note);
  return lines;
}

std::string SectionsFileText(const Suggestion& s, const std::string& songName) {
  std::string out = "# section plan suggested for " + songName + "\n";
  out += "# " + std::string(s.plain ? "plain plan: " : "") + s.note + "\n";
  out += "# edit it and prepare with: volbren-prepare --sections-file THIS_FILE SONG.mid\n";
  for (const SuggestedSection& x : s.sections) {
    std::string line = std::to_string(x.measure) + ":" + x.section;
    // Pads the entry to 12 characters so the comments line up; a longer entry is kept whole.
    line.resize(std::max<std::size_t>(line.size(), 12), ' ');
    out += line + "# " + Range(x) + ", " + x.why + "\n";
  }
  return out;
}

}  // namespace prep
