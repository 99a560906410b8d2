#include "prepare/structure/MeasureFeatures.h"

#include <algorithm>
#include <cmath>

#include "prepare/ChannelTen.h"
#include "prepare/SongTimeline.h"
#include "prepare/structure/SongNotes.h"

namespace prep {
namespace {

// Crash and splash cymbals: drummers strike them where a section begins,
// which says where, but they would blur the groove the measures share.
bool IsCrash(int key) {
  return key == 49 || key == 57 || key == 52 || key == 55;
}

// Drums by what they play in a groove: kick, snare, closed and open hi-hat,
// toms, ride, and any other percussion (crashes are counted apart).
uint16_t DrumKind(int key) {
  switch (key) {
    case 35:
    case 36:
      return 0;
    case 37:
    case 38:
    case 39:
    case 40:
      return 1;
    case 42:
    case 44:
      return 2;
    case 46:
      return 3;
    case 41:
    case 43:
    case 45:
    case 47:
    case 48:
    case 50:
      return 4;
    case 51:
    case 53:
    case 59:
      return 5;
    default:
      return 6;
  }
}

template <typename T>
void SortUnique(std::vector<T>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

MeasureScan ScanMeasures(const MidiSong& song, const BarGrid& grid) {
  MeasureScan scan;
  const bool markers =
      JudgeChannelTen(song, BuildTimeline(song), grid.measureTicks).kind == ChannelTen::kMarkers;
  SongNotes all = CollectNotes(song, markers);
  const int tune = FindMelodyPart(all);
  scan.hasMelody = tune >= 0;
  const uint64_t first = grid.firstBar, mt = std::max<uint64_t>(1, grid.measureTicks);
  // Where a later time signature gives a measure another length, its ticks
  // are laid on a measure of the first meter's length, so that every
  // measure compares slot for slot with every other.
  if (!grid.changes.empty()) {
    const auto even = [&](uint64_t t) {
      if (t <= first) return t;
      const long long m = grid.MeasureOf(t);
      const uint64_t start = grid.MeasureStart(m);
      const uint64_t len = std::max<uint64_t>(1, grid.MeasureTicksAt(m));
      return first + static_cast<uint64_t>(m - 1) * mt + (t - start) * mt / len;
    };
    for (SongNote& n : all.notes) {
      n.start = even(n.start);
      n.end = std::max(even(n.end), n.start + 1);
    }
  }
  // Beats as the meter counts them, four onset slots to a quarter's beat and
  // two to an eighth's.
  const double beat = grid.beatTicks();
  scan.beats = std::clamp(static_cast<int>(std::lround(static_cast<double>(mt) / beat)), 1, 16);
  const int perBeat = beat >= grid.ticksPerQuarter * 0.75 ? 4 : 2;
  scan.slots = scan.beats * perBeat;
  const auto slots = static_cast<uint64_t>(scan.slots);
  const uint64_t half = mt / (2 * slots);
  const uint64_t beatTicks = std::max<uint64_t>(1, mt / static_cast<uint64_t>(scan.beats));
  // Onsets go to the nearest slot: a note played a little before the bar
  // line belongs to the measure it leads into.
  const auto slotOf = [&](const SongNote& n) { return (n.start + half - first) * slots / mt; };
  // The song ends in the measure of its last onset: one played a little
  // early there does not open another.
  std::size_t count = 0;
  for (const SongNote& n : all.notes)
    if (n.start >= first) count = std::max<std::size_t>(count, (n.start - first) / mt + 1);
  if (count == 0) return scan;
  scan.measures.resize(count);
  for (MeasureFeatures& f : scan.measures) {
    f.beatChroma.assign(static_cast<std::size_t>(scan.beats), Chroma{});
    f.bass.assign(static_cast<std::size_t>(scan.beats), -1);
  }
  // The lowest key held through at least a quarter of each beat.
  std::vector<int> lowest(count * static_cast<std::size_t>(scan.beats), 128);
  std::vector<double> pitchSum(count, 0);
  for (const SongNote& n : all.notes) {
    const bool drum = n.channel == 9;
    const bool melody = n.part == tune;
    scan.hasDrums = scan.hasDrums || drum;
    if (n.end <= first) continue;
    if (n.start + half >= first) {
      const uint64_t nearest = std::min<uint64_t>(slotOf(n), count * slots - 1);
      const std::size_t m = nearest / slots;
      MeasureFeatures& f = scan.measures[m];
      const auto slot = static_cast<uint32_t>(nearest % slots);
      f.sounding = true;
      if (slot * 4 >= slots) {
        f.lateSound = true;
        if (drum)
          ++f.lateDrumOnsets;
        else
          f.lateOnset = true;
      }
      if (drum && IsCrash(n.key)) {
        if (slot == 0) f.crash = true;
        continue;
      }
      if (drum) {
        ++f.drumOnsets;
        f.drums.push_back(static_cast<uint16_t>(slot / 2 * 16 + DrumKind(n.key)));
        continue;
      }
      ++f.onsets;
      pitchSum[m] += n.key;
      f.notes.push_back((slot * 16 + static_cast<uint32_t>(n.channel)) * 128 +
                        static_cast<uint32_t>(n.key));
      f.rhythm.push_back(static_cast<uint16_t>(slot / 2 * 16 + static_cast<uint32_t>(n.channel)));
      if (melody) {
        // The tune's measure begins a beat early: a pickup into a phrase
        // belongs with the phrase it leads into.
        const uint64_t shifted = nearest + static_cast<uint64_t>(perBeat);
        if (shifted / slots < count)
          scan.measures[shifted / slots].melody.push_back(
              static_cast<uint16_t>(shifted % slots * 128 + static_cast<uint32_t>(n.key)));
      }
    }
    if (drum) continue;
    // Sounding time, measure by measure and beat by beat, from the onset as
    // rounded above, so that a note played early does not sound in the
    // measure before.
    const uint64_t from = std::max(std::min(n.start + half, n.end - 1), first) - first;
    const uint64_t to = std::min<uint64_t>(n.end - first, count * mt);
    for (uint64_t m = from / mt; m < count && m * mt < to; ++m) {
      MeasureFeatures& f = scan.measures[m];
      const uint64_t a = std::max(from, m * mt), b = std::min(to, (m + 1) * mt);
      if (b <= a) continue;
      const auto pc = static_cast<std::size_t>(n.key % 12);
      f.pitchClass[pc] += static_cast<float>(b - a) / static_cast<float>(mt);
      // A part plays in a measure it starts a note in or sounds through an
      // eighth of; a note let go a little late does not count.
      if (a == from || (b - a) * 8 >= mt) {
        f.voices.push_back(static_cast<uint16_t>(n.channel * 128 + n.program));
        if (!melody) f.band.push_back(f.voices.back());
      }
      f.sounding = true;
      const uint64_t middle = m * mt + mt / 2;
      if (a <= middle && b > middle) f.lateSound = f.heldLate = true;
      if (melody) {
        const uint64_t cut = m * mt + mt * 3 / 4;
        if (a < cut)
          f.melodyTime += static_cast<float>(std::min(b, cut) - a) / static_cast<float>(mt * 3 / 4);
        continue;
      }
      for (int k = 0; k < scan.beats; ++k) {
        const uint64_t ba = m * mt + static_cast<uint64_t>(k) * beatTicks;
        const uint64_t bb = k + 1 == scan.beats ? (m + 1) * mt : ba + beatTicks;
        const uint64_t x = std::max(a, ba), y = std::min(b, bb);
        if (y <= x) continue;
        f.beatChroma[static_cast<std::size_t>(k)][pc] +=
            static_cast<float>(y - x) / static_cast<float>(beatTicks);
        int& low = lowest[m * static_cast<std::size_t>(scan.beats) + static_cast<std::size_t>(k)];
        if ((y - x) * 4 >= bb - ba) low = std::min(low, n.key);
      }
    }
  }
  for (std::size_t m = 0; m < count; ++m) {
    MeasureFeatures& f = scan.measures[m];
    if (f.onsets > 0) f.meanPitch = static_cast<float>(pitchSum[m] / f.onsets);
    f.melodyTime = std::min(f.melodyTime, 1.0f);
    for (int k = 0; k < scan.beats; ++k) {
      const int low =
          lowest[m * static_cast<std::size_t>(scan.beats) + static_cast<std::size_t>(k)];
      if (low < 128) f.bass[static_cast<std::size_t>(k)] = static_cast<int8_t>(low % 12);
    }
    const int cells = scan.beats % 2 == 0 ? 2 : 1;
    f.cellChroma.assign(static_cast<std::size_t>(cells), Chroma{});
    f.cellBass.assign(static_cast<std::size_t>(cells), Chroma{});
    for (int k = 0; k < scan.beats; ++k) {
      const auto c = static_cast<std::size_t>(k * cells / scan.beats);
      for (std::size_t pc = 0; pc < 12; ++pc)
        f.cellChroma[c][pc] += f.beatChroma[static_cast<std::size_t>(k)][pc];
      if (f.bass[static_cast<std::size_t>(k)] >= 0)
        f.cellBass[c][static_cast<std::size_t>(f.bass[static_cast<std::size_t>(k)])] += 1;
    }
    SortUnique(f.voices);
    SortUnique(f.band);
    std::sort(f.drums.begin(), f.drums.end());
    SortUnique(f.notes);
    SortUnique(f.rhythm);
    SortUnique(f.melody);
  }
  return scan;
}

}  // namespace prep
