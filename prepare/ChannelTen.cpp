/*
 * Decides whether channel 10 of a song holds a section plan's markers or drums. JudgeChannelTen
 * gathers every channel-10 note-on across all tracks: its key, the keys outside the marker range,
 * and its distinct absolute time (event tick plus the track's start from the timeline). It then
 * rules out markers one test at a time: a key outside the range, one key repeated, no
 * section-starting key, too many times a measure, or too few on bar lines. Each failed test
 * returns kDrums with a reason in `why`, and only a song that passes every test is judged
 * kMarkers.
 */
#include "prepare/ChannelTen.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "import/Format.h"
#include "prepare/SectionPlan.h"

namespace prep {
namespace {

// The keys that make the style start or change its section.
bool StartsSection(int key) {
  return key == 53 || key == 55 || (key >= 57 && key <= 61);
}

// "36, 38, 42 and 3 more"
std::string KeyList(const std::set<int>& keys) {
  std::string s;
  int shown = 0;
  for (int k : keys) {
    // The set iterates in ascending order, so the five smallest keys are shown: keys {1,…,7} give
    // "1, 2, 3, 4, 5 and 2 more".
    if (shown == 5) return s + Format(" and %zu more", keys.size() - 5);
    s += (shown++ ? ", " : "") + std::to_string(k);
  }
  return s;
}

}  // namespace

ChannelTen JudgeChannelTen(const MidiSong& song, const SongTimeline& tl, uint64_t measureTicks) {
  ChannelTen r;
  std::set<int> outside, keys;
  std::set<uint64_t> times;
  for (std::size_t i = 0; i < song.tracks.size(); ++i)
    for (const MidiEvent& e : song.tracks[i].events) {
      // Velocity-0 note-ons are taken too, because `marks` counts what Load takes as markers; only
      // `notes` requires a velocity above 0.
      if (!e.isChannel() || e.channel() != 10 || e.kind() != 0x9) continue;
      ++r.marks;
      if (e.data2 > 0) ++r.notes;
      keys.insert(e.data1);
      if (e.data1 < kFirstMarkerKey || e.data1 > kLastMarkerKey) outside.insert(e.data1);
      // A set, so several notes at one tick count as one marker time in the density and bar-line
      // tests below.
      times.insert(e.tick + tl.trackStart[i]);
    }
  // With no channel-10 note-ons, the kind stays kEmpty and `why` stays empty.
  if (r.marks == 0) return r;
  r.kind = ChannelTen::kDrums;
  if (!outside.empty()) {
    r.why = (outside.size() == 1 ? "key " + KeyList(outside) + " is no marker key"
                                 : "keys " + KeyList(outside) + " are no marker keys") +
            " (51 to 62)";
    return r;
  }
  r.markerKeysOnly = true;
  // A plan changes sections: one key again and again is one instrument.
  if (keys.size() == 1 && r.marks > 2) {
    r.why = "key " + KeyList(keys) + " alone: one instrument, no section plan";
    return r;
  }
  if (std::none_of(keys.begin(), keys.end(), StartsSection)) {
    r.why = (keys.size() == 1 ? "key " : "keys ") + KeyList(keys) +
            " only: no intro, main, fill or break marker";
    return r;
  }
  // A bar line within a 32nd note counts.
  const uint64_t slack = static_cast<uint64_t>(tl.ticksPerQuarter / 8);
  std::map<uint64_t, int> perMeasure;
  long onBar = 0;
  for (uint64_t t : times) {
    const uint64_t into = t % measureTicks;
    // Both sides of a bar line count: with 1920-tick measures and a slack of 60, tick 1870 (50
    // before the next bar) and tick 1960 (40 after one) are both on a bar line.
    if (into <= slack || measureTicks - into <= slack) ++onBar;
    ++perMeasure[t / measureTicks];
  }
  const long n = static_cast<long>(times.size());
  // The measures run from measure 0 to the one holding the last time; `times` is non-empty here
  // because marks > 0.
  const double measures = static_cast<double>(*times.rbegin() / measureTicks + 1);
  int most = 0;
  for (const auto& [m, count] : perMeasure) most = std::max(most, count);
  const std::string figures = Format("%.1f a measure, at most %d in one, %ld%% on bar lines",
                                     static_cast<double>(n) / measures, most, onBar * 100 / n);
  // All three tests must pass for markers. With 10 times over 6 measures (1.67 a measure), at most
  // 4 in any one, and 6 on bar lines: 6*3 = 18 < 20, so the song is judged drums.
  if (static_cast<double>(n) > 2 * measures || most > 4 || onBar * 3 < n * 2) {
    r.why = "marker keys only, but too many or off the bar lines: " + figures;
    return r;
  }
  r.kind = ChannelTen::kMarkers;
  r.why = "marker keys only, " + figures;
  return r;
}

}  // namespace prep
