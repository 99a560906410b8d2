#include "prepare/structure/MeasureFeatures.h"

#include <algorithm>

#include "prepare/ChannelTen.h"
#include "prepare/SongTimeline.h"
#include "prepare/TrackLayout.h"

namespace prep {
namespace {

struct Timed {
  uint64_t tick;
  uint8_t status, data1, data2;
};

struct Note {
  uint64_t start, end;
  int channel;  // 0 to 15
  int key;
  int program;
};

constexpr int kSlots = 16;

// Crash and splash cymbals: drummers strike them where a section begins,
// which says where, but they would blur the groove the measures share.
bool IsCrash(int key) {
  return key == 49 || key == 57 || key == 52 || key == 55;
}

// Every note of the song with its length, in the order the notes start.
std::vector<Note> CollectNotes(const MidiSong& song, bool ignoreChannelTen) {
  const SongTimeline tl = BuildTimeline(song);
  std::vector<Timed> events;
  for (std::size_t i = 0; i < song.tracks.size(); ++i)
    for (const MidiEvent& e : song.tracks[i].events)
      if (e.isChannel() && (e.kind() == 0x8 || e.kind() == 0x9 || e.kind() == 0xC))
        events.push_back({e.tick + tl.trackStart[i], e.status, e.data1, e.data2});
  std::stable_sort(events.begin(), events.end(),
                   [](const Timed& a, const Timed& b) { return a.tick < b.tick; });
  int program[16] = {};
  std::vector<std::vector<std::size_t>> open(16 * 128);  // notes still sounding, oldest first
  std::vector<Note> notes;
  uint64_t last = 0;
  for (const Timed& e : events) {
    const int ch = e.status & 0x0F;
    if (ch == 9 && ignoreChannelTen) continue;
    last = std::max(last, e.tick);
    const int kind = e.status >> 4;
    if (kind == 0xC) {
      program[ch] = e.data1 & 0x7F;
      continue;
    }
    auto& stack = open[static_cast<std::size_t>(ch * 128 + (e.data1 & 0x7F))];
    if (kind == 0x9 && e.data2 > 0) {
      stack.push_back(notes.size());
      notes.push_back({e.tick, e.tick, ch, e.data1 & 0x7F, program[ch]});
    } else if (!stack.empty()) {
      notes[stack.front()].end = e.tick;
      stack.erase(stack.begin());
    }
  }
  for (const auto& stack : open)
    for (std::size_t i : stack) notes[i].end = std::max(last, notes[i].start);
  for (Note& n : notes)
    if (n.end <= n.start) n.end = n.start + 1;
  return notes;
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
  const std::vector<Note> notes = CollectNotes(song, markers);
  const uint64_t first = grid.firstBar, mt = std::max<uint64_t>(1, grid.measureTicks);
  std::size_t count = 0;
  const uint64_t half = mt / (2 * kSlots);
  // Onsets go to the nearest slot: a note played a little before the bar
  // line belongs to the measure it leads into.
  const auto slotOf = [&](const Note& n) { return (n.start + half - first) * kSlots / mt; };
  // The song ends in the measure of its last onset: one played a little
  // early there does not open another.
  for (const Note& n : notes)
    if (n.start >= first) count = std::max<std::size_t>(count, (n.start - first) / mt + 1);
  if (count == 0) return scan;
  scan.measures.resize(count);
  std::vector<double> pitchSum(count, 0);
  for (const Note& n : notes) {
    const bool drum = n.channel == 9;
    scan.hasDrums = scan.hasDrums || drum;
    if (n.end <= first) continue;
    if (n.start + half >= first) {
      const uint64_t nearest = std::min<uint64_t>(slotOf(n), count * kSlots - 1);
      const std::size_t m = nearest / kSlots;
      MeasureFeatures& f = scan.measures[m];
      const auto slot = static_cast<uint32_t>(nearest % kSlots);
      f.sounding = true;
      if (slot >= kSlots / 4) {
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
        f.drums.push_back(static_cast<uint16_t>(slot * 128 + static_cast<uint32_t>(n.key)));
        continue;
      }
      ++f.onsets;
      pitchSum[m] += n.key;
      f.notes.push_back((slot * 16 + static_cast<uint32_t>(n.channel)) * 128 +
                        static_cast<uint32_t>(n.key));
      f.rhythm.push_back(static_cast<uint16_t>(slot * 16 + static_cast<uint32_t>(n.channel)));
    }
    if (drum) continue;
    // Sounding time, measure by measure.
    // From the onset as rounded above, so that a note played early does not
    // sound in the measure before.
    const uint64_t from = std::max(std::min(n.start + half, n.end - 1), first) - first;
    const uint64_t to = std::min<uint64_t>(n.end - first, count * mt);
    for (uint64_t m = from / mt; m < count && m * mt < to; ++m) {
      MeasureFeatures& f = scan.measures[m];
      const uint64_t a = std::max(from, m * mt), b = std::min(to, (m + 1) * mt);
      if (b <= a) continue;
      f.pitchClass[static_cast<std::size_t>(n.key % 12)] +=
          static_cast<float>(b - a) / static_cast<float>(mt);
      f.voices.push_back(static_cast<uint16_t>(n.channel * 128 + n.program));
      f.sounding = true;
      const uint64_t middle = m * mt + mt / 2;
      if (a <= middle && b > middle) f.lateSound = f.heldLate = true;
    }
  }
  for (std::size_t m = 0; m < count; ++m) {
    MeasureFeatures& f = scan.measures[m];
    if (f.onsets > 0) f.meanPitch = static_cast<float>(pitchSum[m] / f.onsets);
    SortUnique(f.voices);
    SortUnique(f.drums);
    SortUnique(f.notes);
    SortUnique(f.rhythm);
  }
  return scan;
}

}  // namespace prep
