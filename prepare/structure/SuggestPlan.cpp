#include "prepare/structure/SuggestPlan.h"

#include <algorithm>

#include "prepare/structure/MeasureSimilarity.h"
#include "prepare/structure/Segmentation.h"

namespace prep {
namespace {

// Two sections whose measures are this alike on average play the same music.
constexpr double kSameMusic = 0.78;
// Fewer measures than this show no structure worth a plan of its own.
constexpr int kMinMeasures = 8;
// Below this share of the song in sections that return, the repeats found are
// too little to trust.
constexpr double kMinRepeatedShare = 0.4;
// A boundary needs at least this much novelty, and this share of the song's
// largest.
constexpr double kMinNovelty = 0.08;
constexpr double kRelativeNovelty = 0.15;
// A crash cymbal on the first beat adds this much to the novelty there,
// unless the song crashes on most measures.
constexpr double kCrashCue = 0.05;
// Drum patterns: a groove holds at this similarity; a fill falls below the other.
constexpr double kGroove = 0.6;
constexpr double kChanged = 0.5;
constexpr double kStrongChange = 0.4;
// A break: the drums may still close it with a few hits.
constexpr int kBreakDrumHits = 3;
// The letters a section can have.
constexpr const char* kLetters[] = {"A", "B", "C", "D"};

enum class Fill { kNone, kDrums, kDensity };

struct Segment {
  int begin = 0, end = 0;  // measures, counted from 0
  bool isBreak = false;
  Fill fillAtEnd = Fill::kNone;
  int cluster = -1;
};

std::string Num(int measure0) {
  return std::to_string(measure0 + 1);
}

using Features = std::vector<MeasureFeatures>;

double SegmentSimilarity(const Features& m, const Segment& a, const Segment& b) {
  const int la = a.end - a.begin, lb = b.end - b.begin, len = std::max(la, lb);
  double s = 0;
  // The shorter one repeats against the longer: a doubled chorus is the chorus.
  // How the parts play counts as much as what they play.
  for (int k = 0; k < len; ++k) {
    const MeasureFeatures& x = m[static_cast<std::size_t>(a.begin + k % la)];
    const MeasureFeatures& y = m[static_cast<std::size_t>(b.begin + k % lb)];
    s += 0.5 * TextureSimilarity(x, y) + 0.5 * MeasureSimilarity(x, y);
  }
  return s / len;
}

// Each row runs up to the next one; the markers reach measure 499 only.
Suggestion Finished(Suggestion out) {
  int dropped = 0;
  std::vector<SuggestedSection> kept;
  for (const SuggestedSection& s : out.sections) {
    if (s.measure > kMaxMarkers) {
      ++dropped;
      continue;
    }
    kept.push_back(s);
  }
  out.sections = std::move(kept);
  for (std::size_t i = 0; i < out.sections.size(); ++i)
    out.sections[i].lastMeasure =
        i + 1 < out.sections.size() ? out.sections[i + 1].measure - 1 : out.measures;
  if (dropped > 0)
    out.note += "; " + std::to_string(dropped) + (dropped == 1 ? " section" : " sections") +
                " after measure 499 left out";
  return out;
}

Suggestion Plain(int start, int n, const std::string& note, const std::string& why) {
  Suggestion s;
  s.plain = true;
  s.measures = n;
  s.note = note;
  if (n - start >= kMinMeasures) {
    const int ending = n - 4;
    s.sections.push_back({start + 1, ending, "A", why});
    s.sections.push_back({ending + 1, n, "ending", "last phrase"});
  } else {
    s.sections.push_back({start + 1, n, "A", why});
  }
  return Finished(std::move(s));
}

// A single measure whose drums leave an established groove and do not go on
// in the next one; without drums, a single measure of many more notes.
// `end`: where the measures that can follow a fill end.
Fill FillAt(const MeasureScan& scan, const std::vector<char>& brk, int start, int end, int m) {
  const Features& f = scan.measures;
  const auto at = [&](int i) -> const MeasureFeatures& { return f[static_cast<std::size_t>(i)]; };
  if (m < start + 2 || m + 1 >= end) return Fill::kNone;
  if (brk[static_cast<std::size_t>(m - 1)] || brk[static_cast<std::size_t>(m)] ||
      brk[static_cast<std::size_t>(m + 1)])
    return Fill::kNone;
  if (scan.hasDrums) {
    if (at(m).drumOnsets > 0 && DrumSimilarity(at(m - 1), at(m - 2)) >= kGroove &&
        DrumSimilarity(at(m), at(m - 1)) < kChanged && DrumSimilarity(at(m), at(m + 1)) < kChanged)
      return Fill::kDrums;
    return Fill::kNone;
  }
  const int before = std::max(at(m - 1).onsets, at(m - 2).onsets);
  if (at(m).onsets * 4 >= before * 7 && at(m).onsets >= before + 6 &&
      at(m + 1).onsets * 7 <= at(m).onsets * 4)
    return Fill::kDensity;
  return Fill::kNone;
}

// A fill strong enough to mark a phrase inside a section: the groove comes
// back right after it.
bool StrongFill(const Features& f, int m) {
  const auto at = [&](int i) -> const MeasureFeatures& { return f[static_cast<std::size_t>(i)]; };
  return DrumSimilarity(at(m), at(m - 1)) < kStrongChange &&
         DrumSimilarity(at(m + 1), at(m - 1)) >= kGroove;
}

}  // namespace

std::vector<PlanEntry> Suggestion::Plan() const {
  std::vector<PlanEntry> plan;
  for (const SuggestedSection& s : sections)
    plan.push_back({s.measure, SectionKey(s.section), s.section});
  return plan;
}

Suggestion SuggestPlan(const MidiSong& song, const BarGrid& grid) {
  return SuggestPlan(ScanMeasures(song, grid));
}

Suggestion SuggestPlan(const MeasureScan& scan) {
  const Features& f = scan.measures;
  const int n = static_cast<int>(f.size());
  int start = 0;
  while (start < n && !f[static_cast<std::size_t>(start)].sounding) ++start;
  if (start >= n) {
    Suggestion s;
    s.note = "the song has no notes";
    return s;
  }
  if (n - start < kMinMeasures)
    return Plain(start, n, "too short to show a structure", "the whole song");

  // Breaks: every part stops after the first beat, inside the song.
  std::vector<char> brk(static_cast<std::size_t>(n), 0);
  for (int m = start + 1; m + 1 < n; ++m) {
    const MeasureFeatures& x = f[static_cast<std::size_t>(m)];
    brk[static_cast<std::size_t>(m)] =
        !x.lateOnset && !x.heldLate && x.lateDrumOnsets <= kBreakDrumHits;
  }
  // A song that closes on one chord: that measure belongs to the section
  // before it, and would only blur where that section begins.
  const MeasureFeatures& lastMeasure = f.back();
  const int end = !lastMeasure.lateOnset && lastMeasure.lateDrumOnsets == 0 ? n - 1 : n;
  std::vector<Fill> fill(static_cast<std::size_t>(n), Fill::kNone);
  for (int m = start; m < n; ++m)
    fill[static_cast<std::size_t>(m)] = FillAt(scan, brk, start, end, m);
  const auto fillAt = [&](int m) { return fill[static_cast<std::size_t>(m)]; };

  // Compared without their fills, the phrases that end in one look like the
  // ones that do not.
  Features r = f;
  for (int m = start; m < n; ++m) {
    auto& x = r[static_cast<std::size_t>(m)];
    const auto& prev = f[static_cast<std::size_t>(std::max(m - 1, 0))];
    if (fillAt(m) == Fill::kDrums) {
      // The other parts often join the fill: how the measure is played is
      // taken from the one before, what it plays stays.
      x.drums = prev.drums;
      x.drumOnsets = prev.drumOnsets;
      x.rhythm = prev.rhythm;
      x.voices = prev.voices;
      x.onsets = prev.onsets;
      x.meanPitch = prev.meanPitch;
    } else if (fillAt(m) == Fill::kDensity) {
      x.onsets = prev.onsets;
      x.notes = prev.notes;
    }
  }

  // Stretches of music between breaks, and their novelty.
  std::vector<Segment> stretches;
  for (int m = start; m < end;) {
    int e = m + 1;
    const bool b = brk[static_cast<std::size_t>(m)] != 0;
    while (e < end && (brk[static_cast<std::size_t>(e)] != 0) == b) ++e;
    stretches.push_back({m, e, b});
    m = e;
  }
  std::vector<double> novelty(static_cast<std::size_t>(n), 0);
  for (const Segment& s : stretches)
    if (!s.isBreak) AddNovelty(r, s.begin, s.end, novelty);
  int crashes = 0;
  for (int m = start; m < end; ++m) crashes += f[static_cast<std::size_t>(m)].crash;
  if (crashes * 2 <= end - start)
    for (int m = start + 1; m < end; ++m)
      if (f[static_cast<std::size_t>(m)].crash && novelty[static_cast<std::size_t>(m)] > 0)
        novelty[static_cast<std::size_t>(m)] += kCrashCue;
  const double threshold =
      std::max(kMinNovelty, kRelativeNovelty * *std::max_element(novelty.begin(), novelty.end()));

  std::vector<Segment> segs;
  for (const Segment& s : stretches) {
    if (s.isBreak) {
      segs.push_back(s);
      continue;
    }
    std::vector<int> bounds =
        ChooseBoundaries(novelty, s.begin, s.end, threshold, s.end == end ? n - end : 0);
    // A fill closes the section before it, whatever the novelty says.
    for (int& x : bounds)
      if (fillAt(x) != Fill::kNone && x + 1 < s.end) ++x;
    // A strong drum fill on a phrase's last measure starts the phrase after it again.
    int prev = s.begin;
    std::vector<int> extra;
    for (int m = s.begin + 1; m + 2 < s.end; ++m) {
      if (std::find(bounds.begin(), bounds.end(), m) != bounds.end()) prev = m;
      if (fillAt(m) == Fill::kDrums && (m + 1 - prev) % 4 == 0 && StrongFill(f, m) &&
          std::find(bounds.begin(), bounds.end(), m + 1) == bounds.end()) {
        extra.push_back(m + 1);
        prev = m + 1;
      }
    }
    bounds.insert(bounds.end(), extra.begin(), extra.end());
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    int b = s.begin;
    bounds.push_back(s.end);
    for (int x : bounds) {
      if (x <= b) continue;
      Segment seg{b, x, false};
      if (x < end && x - 1 > b) seg.fillAtEnd = fillAt(x - 1);
      segs.push_back(seg);
      b = x;
    }
  }

  if (end < n) {
    if (segs.back().isBreak)
      segs.push_back({n - 1, n, false});
    else
      segs.back().end = n;
  }
  // Sections of the same music: each one joins the group it matches best.
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < segs.size(); ++i) {
    if (segs[i].isBreak) continue;
    double best = 0;
    int pick = -1;
    for (std::size_t g = 0; g < groups.size(); ++g)
      for (std::size_t j : groups[g]) {
        const double s = SegmentSimilarity(r, segs[i], segs[j]);
        if (s >= kSameMusic && s > best) {
          best = s;
          pick = static_cast<int>(g);
        }
      }
    if (pick < 0) {
      pick = static_cast<int>(groups.size());
      groups.emplace_back();
    }
    groups[static_cast<std::size_t>(pick)].push_back(i);
    segs[i].cluster = pick;
  }
  // The same music going on is one section, unless a fill marks its phrase.
  std::vector<Segment> merged;
  for (const Segment& s : segs) {
    if (!merged.empty() && !s.isBreak && !merged.back().isBreak &&
        merged.back().cluster == s.cluster && merged.back().fillAtEnd == Fill::kNone) {
      merged.back().end = s.end;
      merged.back().fillAtEnd = s.fillAtEnd;
      continue;
    }
    merged.push_back(s);
  }

  // How often each group returns: runs of it with other music between.
  std::vector<std::vector<int>> runs(groups.size());  // start measures
  int last = -1, musicMeasures = 0;
  for (const Segment& s : merged) {
    if (s.isBreak) continue;
    musicMeasures += s.end - s.begin;
    if (s.cluster != last) runs[static_cast<std::size_t>(s.cluster)].push_back(s.begin);
    last = s.cluster;
  }
  const auto repeated = [&](int g) { return runs[static_cast<std::size_t>(g)].size() >= 2; };
  int repeatedMeasures = 0;
  int firstRep = -1, lastRep = -1;
  for (std::size_t i = 0; i < merged.size(); ++i) {
    const Segment& s = merged[i];
    if (s.isBreak || !repeated(s.cluster)) continue;
    repeatedMeasures += s.end - s.begin;
    if (firstRep < 0) firstRep = static_cast<int>(i);
    lastRep = static_cast<int>(i);
  }
  if (firstRep < 0) {
    const bool oneLoop = groups.size() == 1;
    return Plain(start, n,
                 oneLoop ? "one loop throughout: no sections to tell apart"
                         : "no section returns: the structure is unclear",
                 oneLoop ? "one loop throughout" : "no section returns");
  }
  if (repeatedMeasures < kMinRepeatedShare * musicMeasures)
    return Plain(start, n, "little of the song returns: the structure is unclear",
                 "too little returns");

  // Names: the groups that return most get the first letters.
  std::vector<int> order;
  for (std::size_t g = 0; g < groups.size(); ++g)
    if (repeated(static_cast<int>(g))) order.push_back(static_cast<int>(g));
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return runs[static_cast<std::size_t>(a)].size() > runs[static_cast<std::size_t>(b)].size();
  });
  std::vector<std::string> name(groups.size());
  const int firstMusic = merged.front().isBreak ? -1 : 0;
  const int lastMusic = merged.back().isBreak ? -1 : static_cast<int>(merged.size()) - 1;
  const bool intro = firstMusic == 0 && !repeated(merged[0].cluster) && firstRep > 0;
  const bool ending =
      lastMusic > lastRep && !repeated(merged.back().cluster) && !(intro && lastMusic == 0);
  // Music heard once in the middle gets its own letter while letters last.
  for (std::size_t i = 0; i < merged.size(); ++i) {
    const Segment& s = merged[i];
    if (s.isBreak || repeated(s.cluster)) continue;
    if ((intro && i == 0) || (ending && static_cast<int>(i) == lastMusic)) continue;
    if (std::find(order.begin(), order.end(), s.cluster) == order.end()) order.push_back(s.cluster);
  }
  std::vector<std::string> likeNote(groups.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    const auto g = static_cast<std::size_t>(order[k]);
    if (k < 4) {
      name[g] = kLetters[k];
      continue;
    }
    // More groups than letters: the nearest lettered one.
    double best = -1;
    for (std::size_t q = 0; q < 4; ++q) {
      const auto h = static_cast<std::size_t>(order[q]);
      const double s = SegmentSimilarity(r, segs[groups[g][0]], segs[groups[h][0]]);
      if (s > best) {
        best = s;
        name[g] = name[h];
      }
    }
    likeNote[g] = "closest to " + name[g] + " (more music than A to D)";
  }

  Suggestion out;
  out.measures = n;
  const std::size_t letters = std::min<std::size_t>(order.size(), 4);
  out.note = letters == 1 ? "one main section returns"
                          : std::string("main sections A to ") + kLetters[letters - 1];
  std::string prevName;
  for (std::size_t i = 0; i < merged.size(); ++i) {
    const Segment& s = merged[i];
    SuggestedSection row;
    row.measure = s.begin + 1;
    if (s.isBreak) {
      bool silent = true;
      for (int m = s.begin; m < s.end; ++m)
        silent = silent && !f[static_cast<std::size_t>(m)].sounding;
      row.section = "break";
      row.why = silent ? "silence" : "a stop in every part";
    } else if (intro && i == 0) {
      row.section = "intro";
      row.why = "distinct, never repeated";
    } else if (ending && static_cast<int>(i) == lastMusic) {
      row.section = "ending";
      row.why = "distinct, after the last repeat";
    } else {
      const auto g = static_cast<std::size_t>(s.cluster);
      row.section = name[g];
      const std::vector<int>& at = runs[g];
      const auto it = std::upper_bound(at.begin(), at.end(), s.begin);
      if (!likeNote[g].empty())
        row.why = likeNote[g];
      else if (at.size() < 2)
        row.why = "distinct, heard once";
      else if (it != at.end())
        row.why = "returns at " + Num(*it);
      else if (at.front() != s.begin)
        row.why = "as at " + Num(at.front());
      else
        row.why = "returns after a fill";
    }
    // The same section going on needs no entry of its own.
    if (row.section != prevName ||
        (i > 0 && (merged[i - 1].isBreak || merged[i - 1].fillAtEnd != Fill::kNone)) ||
        out.sections.empty())
      out.sections.push_back(row);
    prevName = row.section;
    if (s.fillAtEnd != Fill::kNone && !s.isBreak)
      out.sections.push_back(
          {s.end, s.end, "fill",
           s.fillAtEnd == Fill::kDrums ? "drum fill" : "one measure of more notes"});
  }
  return Finished(std::move(out));
}

}  // namespace prep
