/*
 * Scores suggested section plans against hand-made ones over many songs. PlanScore::Add turns each
 * song's plans into lists of section starts and per-measure labels, counts start hits at the exact
 * measure and within one, and adds the best one-to-one label agreement found by BestAssignment;
 * Precision, Recall, F and Letters divide these running sums. SetFigures::Add reads a suggestion's
 * text back through SectionsOf and scores it beside two baselines with starts every 4 and every 8
 * measures. ScoreHeading and ScoreRow lay the sums out as table rows.
 */
#include "bench/prepare/PlanScore.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <sstream>

#include "prepare/SectionPlan.h"
#include "prepare/structure/PlanText.h"

namespace {

// Each section's label fills its measures up to the next section's start, or to the end for the
// last one. Measures before the first section stay as empty strings. Example: "1:A,5:B" over 8
// measures gives A four times, then B four times.
std::vector<std::string> ByMeasure(const std::vector<TruthSection>& s, int measures) {
  std::vector<std::string> out(static_cast<std::size_t>(measures));
  for (std::size_t i = 0; i < s.size(); ++i) {
    const int to = i + 1 < s.size() ? s[i + 1].measure : measures + 1;
    for (int m = std::max(1, s[i].measure); m < to && m <= measures; ++m)
      out[static_cast<std::size_t>(m - 1)] = s[i].label;
  }
  return out;
}

// The largest total weight of a one-to-one assignment of rows to columns
// (Hungarian method on the negated weights; rows <= columns after padding).
double BestAssignment(std::vector<std::vector<double>> w) {
  // The matrix is padded with zero weights to n by n, so labels left without a partner match
  // nothing and add nothing.
  const std::size_t n = std::max(w.size(), w.empty() ? 0 : w[0].size());
  if (n == 0) return 0;
  w.resize(n);
  for (auto& row : w) row.resize(n, 0);
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> u(n + 1, 0), v(n + 1, 0);
  std::vector<std::size_t> p(n + 1, 0), way(n + 1, 0);
  // Rows are added one at a time. u and v are the potentials, p[j] is the row given column j (0
  // for none), and way records the path used to rebuild the assignment.
  for (std::size_t i = 1; i <= n; ++i) {
    p[0] = i;
    std::size_t j0 = 0;
    std::vector<double> minv(n + 1, inf);
    std::vector<char> used(n + 1, 0);
    do {
      used[j0] = 1;
      const std::size_t i0 = p[j0];
      double delta = inf;
      std::size_t j1 = 0;
      for (std::size_t j = 1; j <= n; ++j) {
        if (used[j]) continue;
        // Weights are negated, so minimising this reduced cost picks the largest total weight.
        const double cur = -w[i0 - 1][j - 1] - u[i0] - v[j];
        if (cur < minv[j]) {
          minv[j] = cur;
          way[j] = j0;
        }
        if (minv[j] < delta) {
          delta = minv[j];
          j1 = j;
        }
      }
      for (std::size_t j = 0; j <= n; ++j) {
        if (used[j]) {
          u[p[j]] += delta;
          v[j] -= delta;
        } else {
          minv[j] -= delta;
        }
      }
      j0 = j1;
    } while (p[j0] != 0);
    // Walks back along way, moving each column to the row that now takes it.
    do {
      const std::size_t j1 = way[j0];
      p[j0] = p[j1];
      j0 = j1;
    } while (j0 != 0);
  }
  double total = 0;
  // Only the original weights of matched pairs are summed, so padded cells add 0.
  for (std::size_t j = 1; j <= n; ++j)
    if (p[j] != 0) total += w[p[j] - 1][j - 1];
  return total;
}

// Returns 0 when there is nothing to divide by, e.g. precision with no suggested starts.
double Ratio(double a, double b) {
  return b > 0 ? a / b : 0;
}

}  // namespace

void PlanScore::Add(const std::vector<TruthSection>& truth,
                    const std::vector<TruthSection>& suggested, int totalMeasures) {
  ++songs;
  std::vector<int> t, s;
  // Index 0 is skipped because each plan's first entry only marks where the music begins.
  for (std::size_t i = 1; i < truth.size(); ++i) t.push_back(truth[i].measure);
  for (std::size_t i = 1; i < suggested.size(); ++i) s.push_back(suggested[i].measure);
  trueStarts += static_cast<double>(t.size());
  suggestedStarts += static_cast<double>(s.size());
  // Each suggested start takes the first unmatched true start at the same measure. Truth 5,9
  // against suggested 5,5 gives one hit.
  std::vector<char> taken(t.size(), 0);
  for (int x : s)
    for (std::size_t j = 0; j < t.size(); ++j)
      if (t[j] == x && !taken[j]) {
        taken[j] = 1;
        ++exactHits;
        break;
      }
  std::fill(taken.begin(), taken.end(), 0);
  // Within one: exact matches first, then neighbours.
  std::vector<char> used(s.size(), 0);
  // Pass d=0 matches exact starts before pass d=1 tries neighbours. For truth 10 and suggested
  // 9,10, the exact 10 takes the true start and 9 stays unmatched.
  for (int d = 0; d <= 1; ++d)
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (used[i]) continue;
      for (std::size_t j = 0; j < t.size(); ++j)
        if (!taken[j] && std::abs(t[j] - s[i]) == d) {
          taken[j] = used[i] = 1;
          ++nearHits;
          break;
        }
    }

  const std::vector<std::string> a = ByMeasure(truth, totalMeasures);
  const std::vector<std::string> b = ByMeasure(suggested, totalMeasures);
  std::map<std::string, std::size_t> rows, cols;
  std::vector<std::vector<double>> count;
  // Measures before the truth's first section are left out of the letter score.
  const int from = truth.empty() ? 1 : std::max(1, truth.front().measure);
  for (int m = from; m <= totalMeasures; ++m) {
    const std::string& x = a[static_cast<std::size_t>(m - 1)];
    const std::string& y = b[static_cast<std::size_t>(m - 1)];
    // Labels get row and column numbers in the order they first appear. count[r][c] counts the
    // measures where true label r meets suggested label c.
    const std::size_t r = rows.emplace(x, rows.size()).first->second;
    const std::size_t c = cols.emplace(y, cols.size()).first->second;
    count.resize(rows.size());
    for (auto& row : count) row.resize(std::max(row.size(), cols.size()), 0);
    count[r][c] += 1;
    measures += 1;
  }
  // The best renaming is the one-to-one pairing of labels with the most measures in common.
  sameLetter += BestAssignment(count);
}

double PlanScore::Precision(bool near) const {
  return Ratio(near ? nearHits : exactHits, suggestedStarts);
}
double PlanScore::Recall(bool near) const {
  return Ratio(near ? nearHits : exactHits, trueStarts);
}
double PlanScore::F(bool near) const {
  const double p = Precision(near), r = Recall(near);
  return p + r > 0 ? 2 * p * r / (p + r) : 0;
}

// Tokens without a colon are skipped. The text before the colon is read with stoi.
std::vector<TruthSection> SectionsOf(const std::string& planText) {
  std::vector<TruthSection> out;
  std::stringstream in(planText);
  std::string token;
  while (std::getline(in, token, ',')) {
    const auto colon = token.find(':');
    if (colon == std::string::npos) continue;
    out.push_back({std::stoi(token.substr(0, colon)), token.substr(colon + 1)});
  }
  return out;
}

std::vector<TruthSection> EveryNMeasures(int first, int totalMeasures, int every) {
  std::vector<TruthSection> out;
  for (int m = first; m <= totalMeasures; m += every) out.push_back({m, "A"});
  return out;
}

std::string ScoreHeading() {
  return "                          exact measure        within one measure   letters";
}

std::string ScoreRow(const std::string& name, const PlanScore& s, const std::string& extra) {
  char buf[300];
  std::snprintf(buf, sizeof buf, "  %-22s  R %.2f P %.2f F %.2f  R %.2f P %.2f F %.2f  %.2f  %s",
                name.c_str(), s.Recall(false), s.Precision(false), s.F(false), s.Recall(true),
                s.Precision(true), s.F(true), s.Letters(), extra.c_str());
  return buf;
}

namespace {

std::string Text(const std::vector<TruthSection>& s) {
  std::string out;
  for (const TruthSection& x : s)
    out += (out.empty() ? "" : ",") + std::to_string(x.measure) + ":" + x.label;
  return out;
}

}  // namespace

void SetFigures::Add(const std::string& name, const Truth& truth, const prep::Suggestion& s,
                     bool verbose) {
  const std::string text = prep::SectionsText(s);
  const std::vector<TruthSection> suggested = SectionsOf(text);
  const int n = truth.totalMeasures;
  // Both baselines begin at the truth's first section.
  const int first = truth.sections.front().measure;
  found.Add(truth.sections, suggested, n);
  every4.Add(truth.sections, EveryNMeasures(first, n, 4), n);
  every8.Add(truth.sections, EveryNMeasures(first, n, 8), n);
  plain += s.plain;
  std::vector<prep::PlanEntry> entries;
  std::string why;
  // A suggestion that ParsePlan rejects is counted and reported right away.
  if (prep::ParsePlan(text, entries, why) != 0) {
    ++unusable;
    std::printf("%s: the suggestion is no plan: %s\n", name.c_str(), why.c_str());
  }
  if (verbose) {
    // A fresh PlanScore gives this one song's own figures.
    PlanScore one;
    one.Add(truth.sections, suggested, n);
    std::printf("%s  F %.2f letters %.2f%s\n  true      %s\n  suggested %s\n", name.c_str(),
                one.F(false), one.Letters(), s.plain ? "  (plain)" : "",
                Text(truth.sections).c_str(), text.c_str());
  }
}

void SetFigures::Print() const {
  std::printf("%s\n", ScoreHeading().c_str());
  char extra[100];
  std::snprintf(extra, sizeof extra, "plain plan %d of %d, no plan %d", plain, found.songs,
                unusable);
  std::printf("%s\n", ScoreRow("suggested", found, extra).c_str());
  std::printf("%s\n", ScoreRow("a start every 4", every4).c_str());
  std::printf("%s\n", ScoreRow("a start every 8", every8).c_str());
}
