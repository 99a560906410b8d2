#include "prepare/structure/SongNotes.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "prepare/SongTimeline.h"

namespace prep {
namespace {

struct Timed {
  uint64_t tick;
  int track;
  uint8_t status, data1, data2;
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool NamesTheTune(const std::string& name) {
  const std::string n = Lower(name);
  for (const char* word : {"melod", "vocal", "lead", "solo", "voice", "tune", "sing", "vox"})
    if (n.find(word) != std::string::npos) return true;
  return false;
}

// A part the tune can be in: mostly one note at a time, and sounding in at
// least this share of the song's span.
constexpr double kMaxOverlap = 0.15;
constexpr double kMinShare = 0.25;

}  // namespace

SongNotes CollectNotes(const MidiSong& song, bool withoutChannelTen) {
  const SongTimeline tl = BuildTimeline(song);
  SongNotes out;
  std::vector<std::string> trackName(song.tracks.size());
  std::vector<Timed> events;
  for (std::size_t i = 0; i < song.tracks.size(); ++i)
    for (const MidiEvent& e : song.tracks[i].events) {
      if (e.status == 0xFF && e.data1 == 0x03 && trackName[i].empty()) {
        const uint8_t* b = song.bytesOf(e);
        trackName[i].assign(reinterpret_cast<const char*>(b), song.lengthOf(e));
      }
      if (e.isChannel() && (e.kind() == 0x8 || e.kind() == 0x9 || e.kind() == 0xC))
        events.push_back(
            {e.tick + tl.trackStart[i], static_cast<int>(i), e.status, e.data1, e.data2});
    }
  std::stable_sort(events.begin(), events.end(),
                   [](const Timed& a, const Timed& b) { return a.tick < b.tick; });
  int program[16] = {};
  std::map<std::pair<int, int>, int> partOf;
  std::vector<std::vector<std::size_t>> open(16 * 128);  // notes still sounding, oldest first
  for (const Timed& e : events) {
    const int ch = e.status & 0x0F;
    if (ch == 9 && withoutChannelTen) continue;
    out.lastTick = std::max(out.lastTick, e.tick);
    const int kind = e.status >> 4;
    if (kind == 0xC) {
      program[ch] = e.data1 & 0x7F;
      // A note struck just before its program change (played a little
      // early) already belongs to the new instrument.
      const auto soon = static_cast<uint64_t>(tl.ticksPerQuarter / 16);
      for (int key = 0; key < 128; ++key)
        for (std::size_t i : open[static_cast<std::size_t>(ch * 128 + key)])
          if (out.notes[i].start + soon >= e.tick) out.notes[i].program = program[ch];
      continue;
    }
    auto& stack = open[static_cast<std::size_t>(ch * 128 + (e.data1 & 0x7F))];
    if (kind == 0x9 && e.data2 > 0) {
      // Struck again before it was let go (a strummed string): the new
      // stroke ends the one before.
      for (std::size_t i : stack) out.notes[i].end = e.tick;
      stack.clear();
      const auto [it, added] =
          partOf.emplace(std::make_pair(e.track, ch), static_cast<int>(out.parts.size()));
      if (added)
        out.parts.push_back({e.track, ch, trackName[static_cast<std::size_t>(e.track)], 0});
      ++out.parts[static_cast<std::size_t>(it->second)].notes;
      stack.push_back(out.notes.size());
      out.notes.push_back({e.tick, e.tick, ch, e.data1 & 0x7F, program[ch], it->second});
    } else if (!stack.empty()) {
      out.notes[stack.front()].end = e.tick;
      stack.erase(stack.begin());
    }
  }
  for (const auto& stack : open)
    for (std::size_t i : stack) out.notes[i].end = std::max(out.lastTick, out.notes[i].start);
  for (SongNote& n : out.notes)
    if (n.end <= n.start) n.end = n.start + 1;
  return out;
}

int FindMelodyPart(const SongNotes& s) {
  const std::size_t parts = s.parts.size();
  if (parts == 0 || s.notes.empty()) return -1;
  // A named part wins; of several, the one with the most notes.
  int named = -1;
  for (std::size_t p = 0; p < parts; ++p)
    if (s.parts[p].channel != 9 && NamesTheTune(s.parts[p].name) &&
        (named < 0 || s.parts[p].notes > s.parts[static_cast<std::size_t>(named)].notes))
      named = static_cast<int>(p);
  if (named >= 0) return named;

  std::vector<double> pitch(parts, 0), overlap(parts, 0), sounding(parts, 0);
  std::vector<uint64_t> lastEnd(parts, 0);
  const uint64_t first = s.notes.front().start;
  for (const SongNote& n : s.notes) {
    const auto p = static_cast<std::size_t>(n.part);
    pitch[p] += n.key;
    // Notes that start while the part's previous one still sounds.
    if (n.start + (n.end - n.start) / 4 < lastEnd[p]) overlap[p] += 1;
    sounding[p] += static_cast<double>(n.end - std::max(n.start, std::min(lastEnd[p], n.end)));
    lastEnd[p] = std::max(lastEnd[p], n.end);
  }
  const double span = static_cast<double>(std::max<uint64_t>(1, s.lastTick - first));
  int best = -1;
  double bestSounding = 0;
  for (std::size_t p = 0; p < parts; ++p) {
    const SongPart& part = s.parts[p];
    if (part.channel == 9 || part.notes < 16) continue;
    const double mean = pitch[p] / part.notes;
    if (overlap[p] > kMaxOverlap * part.notes || sounding[p] < kMinShare * span) continue;
    // A single line below middle C is a bass, not a tune; of the others, the
    // one that sounds longest carries the tune (a second line answers it).
    if (mean < 60) continue;
    if (best < 0 || sounding[p] > bestSounding) {
      best = static_cast<int>(p);
      bestSounding = sounding[p];
    }
  }
  return best;
}

}  // namespace prep
