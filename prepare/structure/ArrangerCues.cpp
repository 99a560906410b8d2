#include "prepare/structure/ArrangerCues.h"

#include <algorithm>

#include "prepare/structure/MeasureSimilarity.h"

namespace prep {
namespace {

// Drum patterns: a groove holds at this similarity; a fill falls below the other.
constexpr double kGroove = 0.6;
constexpr double kChanged = 0.5;
constexpr double kStrongChange = 0.4;
// A fill at a section's end: its drums differ from the measures one, two
// and four before it by this much more than the section's own measures do.
constexpr double kFillChange = 0.12;
// A break: the drums may still close it with a few hits.
constexpr int kBreakDrumHits = 3;

using Features = std::vector<MeasureFeatures>;

// The drum hits of the second half of a measure, as a measure of their own.
MeasureFeatures SecondHalf(const MeasureFeatures& f, int slots) {
  MeasureFeatures h;
  for (uint16_t d : f.drums)
    if (d / 16 * 4 >= slots) h.drums.push_back(d);
  h.drumOnsets = static_cast<int>(h.drums.size());
  return h;
}

// A single measure whose drums leave an established groove and do not go on
// in the next one, in the whole measure or in its second half; without
// drums, a single measure of many more notes. `end`: where the measures that
// can follow a fill end.
Fill FillAt(const MeasureScan& scan, const std::vector<char>& brk, int start, int end, int m) {
  const Features& f = scan.measures;
  const auto at = [&](int i) -> const MeasureFeatures& { return f[static_cast<std::size_t>(i)]; };
  if (m < start + 2 || m + 1 >= end) return Fill::kNone;
  if (brk[static_cast<std::size_t>(m - 1)] || brk[static_cast<std::size_t>(m)] ||
      brk[static_cast<std::size_t>(m + 1)])
    return Fill::kNone;
  if (scan.hasDrums) {
    if (at(m).drumOnsets == 0 || DrumSimilarity(at(m - 1), at(m - 2)) < kGroove) return Fill::kNone;
    if (DrumSimilarity(at(m), at(m - 1)) < kChanged && DrumSimilarity(at(m), at(m + 1)) < kChanged)
      return Fill::kDrums;
    // Only its last beats changed: the second halves tell.
    const MeasureFeatures h = SecondHalf(at(m), scan.slots);
    const MeasureFeatures before = SecondHalf(at(m - 1), scan.slots);
    const MeasureFeatures after = SecondHalf(at(m + 1), scan.slots);
    if (h.drumOnsets > 0 && DrumSimilarity(before, SecondHalf(at(m - 2), scan.slots)) >= kGroove &&
        DrumSimilarity(h, before) < kStrongChange && DrumSimilarity(h, after) < kStrongChange)
      return Fill::kDrums;
    return Fill::kNone;
  }
  const int before = std::max(at(m - 1).onsets, at(m - 2).onsets);
  if (at(m).onsets * 4 >= before * 7 && at(m).onsets >= before + 6 &&
      at(m + 1).onsets * 7 <= at(m).onsets * 4)
    return Fill::kDensity;
  return Fill::kNone;
}

// A measure where the drums play on and the band changes for it alone: a
// part that plays in the two measures before it and the one after rests in
// it, or a part plays in it and in none of those (a part that plays every
// other measure does neither). The same change four measures away, after
// the same measure, is how the groove goes, not a fill.
bool BandFillAt(const MeasureScan& scan, const std::vector<char>& brk, int start, int end, int m) {
  const Features& f = scan.measures;
  if (!scan.hasDrums || m < start + 2 || m + 1 >= end) return false;
  if (brk[static_cast<std::size_t>(m - 1)] || brk[static_cast<std::size_t>(m)] ||
      brk[static_cast<std::size_t>(m + 1)])
    return false;
  const auto band = [&](int i) -> const std::vector<uint16_t>& {
    return f[static_cast<std::size_t>(i)].band;
  };
  if (f[static_cast<std::size_t>(m)].drumOnsets == 0 ||
      f[static_cast<std::size_t>(m - 1)].drumOnsets == 0)
    return false;
  const auto in = [&](int i, uint16_t part) {
    return std::binary_search(band(i).begin(), band(i).end(), part);
  };
  bool change = false;
  for (uint16_t p : band(m - 1)) change = change || (in(m - 2, p) && in(m + 1, p) && !in(m, p));
  for (uint16_t p : band(m)) change = change || (!in(m - 2, p) && !in(m - 1, p) && !in(m + 1, p));
  if (!change) return false;
  const int n = static_cast<int>(f.size());
  for (int k : {m - 4, m + 4})
    if (k >= 1 && k < n && band(k) == band(m) && band(k - 1) == band(m - 1)) return false;
  return true;
}

}  // namespace

ArrangerCues FindArrangerCues(const MeasureScan& scan) {
  const Features& f = scan.measures;
  const int n = static_cast<int>(f.size());
  ArrangerCues c;
  c.isBreak.assign(static_cast<std::size_t>(n), 0);
  c.fill.assign(static_cast<std::size_t>(n), Fill::kNone);
  while (c.start < n && !f[static_cast<std::size_t>(c.start)].sounding) ++c.start;
  c.end = n;
  if (c.start >= n) return c;
  // A first measure that only leads into the next one (a pickup) belongs to it.
  if (c.start + 1 < n) {
    const MeasureFeatures& x = f[static_cast<std::size_t>(c.start)];
    bool early = false;
    for (uint32_t note : x.notes)
      early = early || note / 16 / 128 * 2 < static_cast<uint32_t>(scan.slots);
    for (uint16_t d : x.drums) early = early || d / 16 * 4 < scan.slots;
    if (!early) ++c.start;
  }
  // Breaks: every part stops after the first beat, inside the song. A stop
  // with two measures or fewer after it is the ending's own.
  for (int m = c.start + 1; m + 3 < n; ++m) {
    const MeasureFeatures& x = f[static_cast<std::size_t>(m)];
    c.isBreak[static_cast<std::size_t>(m)] =
        !x.lateOnset && !x.heldLate && x.lateDrumOnsets <= kBreakDrumHits;
  }
  // A song that closes on one chord: that measure belongs to the section
  // before it, and would only blur where that section begins.
  const MeasureFeatures& last = f.back();
  if (!last.lateOnset && last.lateDrumOnsets == 0 && n - c.start > 1) c.end = n - 1;
  c.bandFill.assign(static_cast<std::size_t>(n), 0);
  for (int m = c.start; m < n; ++m) {
    c.fill[static_cast<std::size_t>(m)] = FillAt(scan, c.isBreak, c.start, c.end, m);
    c.bandFill[static_cast<std::size_t>(m)] = c.fill[static_cast<std::size_t>(m)] == Fill::kNone &&
                                              BandFillAt(scan, c.isBreak, c.start, c.end, m);
  }
  return c;
}

Features WithoutFills(const MeasureScan& scan, const ArrangerCues& cues) {
  const Features& f = scan.measures;
  Features r = f;
  for (int m = cues.start; m < static_cast<int>(f.size()); ++m) {
    auto& x = r[static_cast<std::size_t>(m)];
    const auto& prev = f[static_cast<std::size_t>(std::max(m - 1, 0))];
    if (cues.fillAt(m) == Fill::kDrums) {
      // The other parts often join the fill: how the measure is played is
      // taken from the one before, what it plays stays.
      x.drums = prev.drums;
      x.drumOnsets = prev.drumOnsets;
      x.rhythm = prev.rhythm;
      x.voices = prev.voices;
      x.onsets = prev.onsets;
      x.meanPitch = prev.meanPitch;
    } else if (cues.fillAt(m) == Fill::kDensity) {
      x.onsets = prev.onsets;
      x.notes = prev.notes;
    }
  }
  return r;
}

Fill FillBefore(const MeasureScan& scan, int begin, int end) {
  const Features& f = scan.measures;
  const int m = end - 1, from = std::max(begin, m - 8);
  if (m - from < 4 || !scan.hasDrums) return Fill::kNone;
  const auto at = [&](int i) -> const MeasureFeatures& { return f[static_cast<std::size_t>(i)]; };
  if (!at(m).sounding) return Fill::kNone;
  // Against the measure one, two and four before it (a groove may repeat
  // over two or four measures), each time by more than the section's own
  // measures differ from theirs.
  const auto apart = [&](double (*sim)(const MeasureFeatures&, const MeasureFeatures&)) {
    double least = 1;
    for (int p : {1, 2, 4}) {
      if (m - p < from) break;
      double body = 0;
      int pairs = 0;
      for (int i = from + p; i < m; ++i) {
        body += sim(at(i), at(i - p));
        ++pairs;
      }
      if (pairs == 0) break;
      least = std::min(least, body / pairs - sim(at(m), at(m - p)));
    }
    return least;
  };
  return apart(DrumSimilarity) >= kFillChange ? Fill::kDrums : Fill::kNone;
}

bool StrongFill(const Features& f, int m) {
  const auto at = [&](int i) -> const MeasureFeatures& { return f[static_cast<std::size_t>(i)]; };
  return DrumSimilarity(at(m), at(m - 1)) < kStrongChange &&
         DrumSimilarity(at(m + 1), at(m - 1)) >= kGroove;
}

}  // namespace prep
