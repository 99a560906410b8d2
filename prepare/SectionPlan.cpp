/*
 * Maps section names to marker keys and parses section plans. SectionKey and SectionName both
 * search the kSections table, the first ignoring case. ParsePlan splits the text into lines and
 * then into comma-separated entries, drops "#" comments, checks each MEASURE:SECTION entry and
 * refuses a measure given twice. It then sorts the entries by measure.
 */
#include "prepare/SectionPlan.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace prep {
namespace {

struct Section {
  std::string_view name;
  int key;
};
// Keys 56 and 62 are not listed, so SectionKey never returns them and SectionName gives "pass" for
// them.
constexpr Section kSections[] = {
    {"stop", 51},  {"ending-fixed", 52},
    {"intro", 53}, {"ending", 54},
    {"break", 55}, {"A", 57},
    {"B", 58},     {"C", 59},
    {"D", 60},     {"fill", 61},
};

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  // All blanks, or empty: an empty view.
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

}  // namespace

int SectionKey(std::string_view name) {
  const auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) ==
                    std::tolower(static_cast<unsigned char>(y));
           });
  };
  for (const Section& s : kSections)
    if (same(s.name, name)) return s.key;
  return 0;
}

std::string_view SectionName(int key) {
  for (const Section& s : kSections)
    if (s.key == key) return s.name;
  return "pass";
}

int ParsePlan(std::string_view text, std::vector<PlanEntry>& plan, std::string& error) {
  plan.clear();
  std::size_t pos = 0;
  // With "<=" a last line without a newline is still read. For "1:A\n" the loop reads "1:A", then
  // an empty line at pos 4, then stops at pos 5.
  while (pos <= text.size()) {
    std::size_t lineEnd = text.find('\n', pos);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    std::string_view line = text.substr(pos, lineEnd - pos);
    pos = lineEnd + 1;
    if (const auto hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    std::size_t at = 0;
    while (at <= line.size()) {
      std::size_t comma = line.find(',', at);
      if (comma == std::string_view::npos) comma = line.size();
      const std::string_view entry = Trim(line.substr(at, comma - at));
      at = comma + 1;
      // Blank lines, comment-only lines and doubled or trailing commas give empty entries, which
      // are skipped.
      if (entry.empty()) continue;
      const auto colon = entry.find(':');
      const std::string quoted = std::string("plan entry \"") + std::string(entry) + "\"";
      if (colon == std::string_view::npos) {
        error = quoted + " is not MEASURE:SECTION";
        return 1;
      }
      const std::string_view num = Trim(entry.substr(0, colon));
      const std::string_view name = Trim(entry.substr(colon + 1));
      int measure = 0;
      const auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), measure);
      // "5a" fails the end check, "+5" fails from_chars, and "-3" parses but is below 1; a number
      // too large for int gives an error code.
      if (ec != std::errc() || end != num.data() + num.size() || measure < 1) {
        error = quoted + ": the measure must be a number from 1";
        return 1;
      }
      const int key = SectionKey(name);
      if (key == 0) {
        error = quoted +
                ": unknown section (use intro, A, B, C, D, fill, break, ending, ending-fixed or "
                "stop)";
        return 1;
      }
      for (const PlanEntry& p : plan)
        if (p.measure == measure) {
          error = quoted + ": measure " + std::to_string(measure) + " already has " + p.name;
          return 1;
        }
      // The stored name is the table's spelling, so "a" is kept as "A".
      plan.push_back({measure, key, std::string(SectionName(key))});
    }
  }
  std::sort(plan.begin(), plan.end(),
            [](const PlanEntry& a, const PlanEntry& b) { return a.measure < b.measure; });
  // Checked after the loop, so text holding only comments or blanks is refused.
  if (plan.empty()) {
    error = "the section plan is empty";
    return 1;
  }
  return 0;
}

}  // namespace prep
