#include "prepare/structure/SuggestPlan.h"

#include <algorithm>

#include "prepare/structure/ArrangerCues.h"
#include "prepare/structure/Families.h"
#include "prepare/structure/Repetition.h"
#include "prepare/structure/Segmentation.h"
#include "prepare/structure/SimilarityMatrix.h"

namespace prep {
namespace {

// Fewer measures than this show no structure worth a plan of its own.
constexpr int kMinMeasures = 8;
// The evidence for a boundary: how the returns change, how the playing
// changes (relative to the song's largest change), where the tune comes in
// or stops, and a crash cymbal on the first beat (unless the song crashes on
// most measures). A boundary needs more than `kThreshold` of it.
constexpr double kRepetitionWeight = 1.0;
constexpr double kTextureWeight = 0.8;
constexpr double kTuneWeight = 0.8;
constexpr double kPartWeight = 0.5;
// A tune trusted this much (SongSimilarity::tuneWeight) is part of the
// structure.
constexpr double kSungTune = 0.5;
constexpr double kCrashCue = 0.1;
constexpr double kThreshold = 0.6;
// The letters a section can have.
constexpr const char* kLetters[] = {"A", "B", "C", "D"};
constexpr std::size_t kMaxLetters = 4;

struct Segment {
  int begin = 0, end = 0;  // measures, counted from 0
  bool isBreak = false;
  bool quiet = false;  // the tune is away
  Fill fillAtEnd = Fill::kNone;
  int family = -1;
};

std::string Num(int measure0) {
  return std::to_string(measure0 + 1);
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

// The evidence for a section starting at each measure.
std::vector<double> Evidence(const std::vector<MeasureFeatures>& f, const ArrangerCues& cues,
                             const SongSimilarity& sim, const SimilarityMatrix& recurrence,
                             const SimilarityMatrix& harmonyRecurrence,
                             const std::vector<Segment>& stretches) {
  const std::size_t n = f.size();
  std::vector<double> texture(n, 0), repetition(n, 0), tune(n, 0), parts(n, 0);
  for (const Segment& s : stretches) {
    if (s.isBreak) continue;
    AddNovelty(sim.texture, s.begin, s.end, texture);
    const int count = static_cast<int>(n);
    // What returns as a whole (harmony and tune), and the harmony alone.
    const std::vector<double> r =
        ReturnEdges(FindReturns(recurrence, s.begin, s.end), count, s.begin, s.end);
    const std::vector<double> h =
        ReturnEdges(FindReturns(harmonyRecurrence, s.begin, s.end), count, s.begin, s.end);
    const std::vector<double> t = TuneEdges(f, s.begin, s.end);
    const std::vector<double> p = PartEdges(f, s.begin, s.end);
    for (int m = s.begin + 1; m < s.end; ++m) {
      repetition[static_cast<std::size_t>(m)] =
          0.5 * (r[static_cast<std::size_t>(m)] + h[static_cast<std::size_t>(m)]);
      tune[static_cast<std::size_t>(m)] = t[static_cast<std::size_t>(m)];
      parts[static_cast<std::size_t>(m)] = p[static_cast<std::size_t>(m)];
    }
  }
  const double largest = std::max(1e-9, *std::max_element(texture.begin(), texture.end()));
  int crashes = 0;
  for (int m = cues.start; m < cues.end; ++m) crashes += f[static_cast<std::size_t>(m)].crash;
  const bool crashCue = crashes * 2 <= cues.end - cues.start;
  std::vector<double> e(n, 0);
  for (std::size_t m = 0; m < n; ++m) {
    e[m] = kRepetitionWeight * repetition[m] +
           kTextureWeight * std::max(0.0, texture[m]) / largest + kTuneWeight * tune[m] +
           kPartWeight * parts[m];
    if (crashCue && f[m].crash && e[m] > 0) e[m] += kCrashCue;
  }
  return e;
}

const char* FillWhy(Fill fill) {
  switch (fill) {
    case Fill::kDrums:
      return "drum fill";
    case Fill::kBand:
      return "the band changes for one measure";
    default:
      return "one measure of more notes";
  }
}

// The plan's fills, last: a measure where only the band changes is the fill
// of the section it leads out of; an intro runs into the first section by
// itself, so the measure that closes it is no fill of its own.
std::vector<SuggestedSection> WithFills(const std::vector<SuggestedSection>& rows,
                                        const ArrangerCues& cues) {
  std::vector<SuggestedSection> out;
  for (const SuggestedSection& row : rows) {
    const int x = row.measure - 2;  // the measure before, counted from 0
    if (!out.empty() && x > 0 && cues.bandFillAt(x) && out.back().measure < x + 1 &&
        out.back().section != "break" && row.section != "break" && row.section != "fill")
      out.push_back({x + 1, x + 1, "fill", FillWhy(Fill::kBand)});
    if (row.section == "fill" && !out.empty() && out.back().section == "intro") continue;
    out.push_back(row);
  }
  return out;
}

// The start of the last phrase of a section: counted in fours from its
// start, at least two measures long; the whole section when it is short.
int LastPhrase(const Segment& s) {
  const int len = s.end - s.begin;
  if (len <= 5) return s.begin;
  return s.begin + 4 * ((len - 2) / 4);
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
  const std::vector<MeasureFeatures>& f = scan.measures;
  const int n = static_cast<int>(f.size());
  const ArrangerCues cues = FindArrangerCues(scan);
  const int start = cues.start, end = cues.end;
  if (start >= n) {
    Suggestion s;
    s.note = "the song has no notes";
    return s;
  }
  if (n - start < kMinMeasures)
    return Plain(start, n, "too short to show a structure", "the whole song");

  const std::vector<MeasureFeatures> r = WithoutFills(scan, cues);
  const SongSimilarity sim = CompareMeasures(r);
  const SimilarityMatrix recurrence = Recurrence(sim.content);
  const SimilarityMatrix harmonyRecurrence = Recurrence(sim.harmony);

  // A tune that returns with its music marks phrases where it returns after
  // a rest; an improvised one does not.
  const bool sungTune = scan.hasMelody && sim.tuneWeight >= kSungTune;
  // Stretches of music between breaks, and where sections begin in each.
  std::vector<Segment> stretches;
  for (int m = start; m < end;) {
    int e = m + 1;
    const bool b = cues.breakAt(m);
    while (e < end && cues.breakAt(e) == b) ++e;
    // The tune coming in or stopping for a while ends a section.
    const auto quiet =
        b || !scan.hasMelody ? std::vector<std::pair<int, int>>{} : QuietStretches(f, m, e);
    // Music between them: a new phrase where the tune returns after a
    // measure's rest.
    const auto music = [&](int from, int to) {
      if (from >= to) return;
      const std::vector<int> returns =
          b || !sungTune ? std::vector<int>{} : TuneReturns(f, from, to);
      for (int x : returns) {
        stretches.push_back({from, x, b});
        from = x;
      }
      stretches.push_back({from, to, b});
    };
    int at = m;
    for (const auto& [qa, qb] : quiet) {
      music(at, qa);
      stretches.push_back({qa, qb, false, true});
      at = qb;
    }
    music(at, e);
    m = e;
  }
  const std::vector<double> evidence =
      Evidence(f, cues, sim, recurrence, harmonyRecurrence, stretches);
  std::vector<Segment> segs;
  for (const Segment& s : stretches) {
    if (s.isBreak || s.quiet) {
      segs.push_back(s);
      continue;
    }
    std::vector<int> bounds =
        ChooseBoundaries(evidence, s.begin, s.end, kThreshold, s.end == end ? n - end : 0);
    // A phrase whose last note is held through one more measure ends after
    // it; where the phrase grid alone places a start, also a last note
    // struck on the first beat and held while the next phrase is led into.
    const auto holds = [&](int x, bool guess) {
      const auto at = static_cast<std::size_t>(x);
      const MeasureFeatures* next = guess && x + 1 < n ? &f[at + 1] : nullptr;
      return TuneHolds(f[at], next, scan.slots, scan.beats);
    };
    for (int& x : bounds)
      if (x + 1 <= s.end && holds(x, false) &&
          std::find(bounds.begin(), bounds.end(), x + 1) == bounds.end())
        ++x;
    for (int x : PhraseGrid(bounds, s.begin, s.end)) {
      if (x + 1 <= s.end && holds(x, true)) ++x;
      if (std::find(bounds.begin(), bounds.end(), x) == bounds.end()) bounds.push_back(x);
    }
    // Closing into the end of the stretch: no phrase of its own.
    bounds.erase(std::remove(bounds.begin(), bounds.end(), s.end), bounds.end());
    // A fill closes the section before it, whatever the evidence says.
    for (int& x : bounds)
      if (cues.fillAt(x) != Fill::kNone && x + 1 < s.end) ++x;
    // A strong drum fill on a phrase's last measure starts the phrase after it again.
    int prev = s.begin;
    std::vector<int> extra;
    for (int m = s.begin + 1; m + 2 < s.end; ++m) {
      if (std::find(bounds.begin(), bounds.end(), m) != bounds.end()) prev = m;
      if (cues.fillAt(m) == Fill::kDrums && (m + 1 - prev) % 4 == 0 && StrongFill(f, m) &&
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
      if (x < end && x - 1 > b) seg.fillAtEnd = cues.fillAt(x - 1);
      if (x < end && x - 1 > b && seg.fillAtEnd == Fill::kNone)
        seg.fillAtEnd = FillBefore(scan, s.begin, x);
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

  // Sections of the same music share a family.
  std::vector<Span> spans;
  std::vector<char> skip;
  for (const Segment& s : segs) {
    spans.push_back({s.begin, s.end});
    skip.push_back(s.isBreak);
  }
  std::vector<int> family = GroupSpans(sim, spans, skip);
  // A break, the tune away or a fill keeps two stretches apart.
  std::vector<char> barrier(segs.size(), 0);
  for (std::size_t i = 0; i < segs.size(); ++i) {
    const bool here = segs[i].isBreak || segs[i].quiet;
    const bool before =
        i > 0 && (segs[i - 1].isBreak || segs[i - 1].quiet || segs[i - 1].fillAtEnd != Fill::kNone);
    barrier[i] = here || before;
  }
  JoinPairedFamilies(sim, spans, family, barrier);
  for (std::size_t i = 0; i < segs.size(); ++i) segs[i].family = family[i];
  const int families = 1 + *std::max_element(family.begin(), family.end());
  // The same music going on is one section, unless a fill marks its phrase.
  std::vector<Segment> merged;
  for (const Segment& s : segs) {
    if (!merged.empty() && !s.isBreak && !merged.back().isBreak &&
        merged.back().family == s.family && merged.back().fillAtEnd == Fill::kNone) {
      merged.back().end = s.end;
      merged.back().fillAtEnd = s.fillAtEnd;
      continue;
    }
    merged.push_back(s);
  }

  // How often each family returns: runs of it with other music between.
  std::vector<std::vector<int>> runs(static_cast<std::size_t>(std::max(families, 0)));
  std::vector<int> measuresOf(runs.size(), 0);
  int last = -1;
  for (const Segment& s : merged) {
    if (s.isBreak) continue;
    measuresOf[static_cast<std::size_t>(s.family)] += s.end - s.begin;
    if (s.family != last) runs[static_cast<std::size_t>(s.family)].push_back(s.begin);
    last = s.family;
  }
  const auto repeated = [&](int g) { return runs[static_cast<std::size_t>(g)].size() >= 2; };
  bool anyRepeat = false;
  for (int g = 0; g < families; ++g) anyRepeat = anyRepeat || repeated(g);
  if (!anyRepeat) {
    const bool oneLoop = families == 1;
    return Plain(start, n,
                 oneLoop ? "one loop throughout: no sections to tell apart"
                         : "no section returns: the structure is unclear",
                 oneLoop ? "one loop throughout" : "no section returns");
  }

  // The intro: music before the rest that is not heard again, or that the
  // tune has not come in to yet. The ending: a section of its own that
  // closes the song.
  std::vector<std::size_t> music;
  for (std::size_t i = 0; i < merged.size(); ++i)
    if (!merged[i].isBreak) music.push_back(i);
  const auto tuneIn = [&](const Segment& s) {
    for (int m = s.begin; m < s.end; ++m)
      if (TuneIn(f[static_cast<std::size_t>(m)])) return true;
    return false;
  };
  const std::size_t firstMusic = music.front(), lastMusic = music.back();
  const bool intro =
      music.size() >= 2 && firstMusic == 0 &&
      (!repeated(merged[firstMusic].family) || (scan.hasMelody && !tuneIn(merged[firstMusic])));
  const bool ending = music.size() >= 2 && !(intro && music.size() == 2) &&
                      merged[lastMusic].family != merged[music[music.size() - 2]].family &&
                      (!repeated(merged[lastMusic].family) || merged[lastMusic].quiet);

  // Letters: the families heard longest keep one each, in the order they
  // first play; any other takes the letter of the closest kept one.
  std::vector<int> lettered;
  for (std::size_t i : music) {
    if ((intro && i == firstMusic) || (ending && i == lastMusic)) continue;
    const int g = merged[i].family;
    if (std::find(lettered.begin(), lettered.end(), g) == lettered.end()) lettered.push_back(g);
  }
  std::vector<std::string> name(runs.size());
  std::vector<std::string> likeNote(runs.size());
  std::vector<int> kept = lettered;
  std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) {
    return measuresOf[static_cast<std::size_t>(a)] > measuresOf[static_cast<std::size_t>(b)];
  });
  if (kept.size() > kMaxLetters) kept.resize(kMaxLetters);
  std::size_t next = 0;
  for (int g : lettered)
    if (std::find(kept.begin(), kept.end(), g) != kept.end())
      name[static_cast<std::size_t>(g)] = kLetters[next++];
  for (int g : lettered) {
    if (!name[static_cast<std::size_t>(g)].empty()) continue;
    // The letters of the music next to it: taking one of them would join
    // two sections into one.
    std::vector<std::string> beside;
    for (std::size_t i = 0; i < merged.size(); ++i) {
      if (merged[i].family != g || merged[i].isBreak) continue;
      for (std::size_t j : {i - 1, i + 1})
        if (j < merged.size() && !merged[j].isBreak && merged[j].family >= 0)
          beside.push_back(name[static_cast<std::size_t>(merged[j].family)]);
    }
    double best = -2;
    for (int h : kept) {
      // Compared as first heard.
      Span sa{}, sb{};
      for (const Segment& s : merged) {
        if (s.family == g && sa.length() == 0) sa = {s.begin, s.end};
        if (s.family == h && sb.length() == 0) sb = {s.begin, s.end};
      }
      const std::string& letter = name[static_cast<std::size_t>(h)];
      const bool joins = std::find(beside.begin(), beside.end(), letter) != beside.end();
      const double v = SpanSimilarity(sim, sa, sb) - (joins ? 10 : 0);
      if (v > best) {
        best = v;
        name[static_cast<std::size_t>(g)] = letter;
      }
    }
    likeNote[static_cast<std::size_t>(g)] =
        "closest to " + name[static_cast<std::size_t>(g)] + " (more music than A to D)";
  }

  Suggestion out;
  out.measures = n;
  out.note = next == 1 ? "one main section returns"
                       : std::string("main sections A to ") + kLetters[next - 1];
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
    } else if (intro && i == firstMusic) {
      row.section = "intro";
      row.why = repeated(s.family) ? "before the tune" : "distinct, never repeated";
    } else if (ending && i == lastMusic) {
      row.section = "ending";
      row.why = "closes the song";
    } else {
      const auto g = static_cast<std::size_t>(s.family);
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
    if (s.fillAtEnd != Fill::kNone && !s.isBreak) {
      const SuggestedSection fill{s.end, s.end, "fill", FillWhy(s.fillAtEnd)};
      // One entry a measure: a section of one measure that is all fill is the fill.
      if (out.sections.back().measure == fill.measure)
        out.sections.back() = fill;
      else
        out.sections.push_back(fill);
    }
  }
  // Without a closing section of its own, the keyboard plays its ending
  // from the last phrase.
  if (!ending) {
    const Segment& s = merged[lastMusic];
    const int at = LastPhrase(s);
    if (out.sections.back().measure == at + 1) out.sections.pop_back();
    out.sections.push_back({at + 1, n, "ending", "last phrase"});
  }
  out.sections = WithFills(out.sections, cues);
  return Finished(std::move(out));
}

}  // namespace prep
