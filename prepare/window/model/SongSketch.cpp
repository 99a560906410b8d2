/*
 * Builds the compact picture of a song that the timeline draws. SketchSong walks every channel
 * event of every track at its place on the song's timeline, pairs each note-on with its ending per
 * channel and key through Pairing, and collects one SketchPart for each channel that plays notes.
 * Finish then puts each part's notes in start order and records each block's latest end, which
 * Sounding uses to find the notes in a stretch of time without scanning the whole part.
 */
#include "prepare/window/model/SongSketch.h"

#include <algorithm>
#include <array>
#include <limits>

#include "prepare/window/model/GmNames.h"

namespace prepwin {
namespace {

// Ticks past the 32-bit range are held at its top, so notes there are drawn at the song's drawable
// end.
constexpr uint64_t kMaxTick = std::numeric_limits<uint32_t>::max();

uint32_t Clamp32(uint64_t tick) {
  return static_cast<uint32_t>(std::min(tick, kMaxTick));
}

// Notes of one track being paired: the start of the note each channel and
// key is sounding, if any.
class Pairing {
 public:
  Pairing() { open_.fill(kNone); }

  // Ends the sounding note of `channel` and `key` at `tick`, into `part`.
  void End(SketchPart& part, int key, uint64_t tick) {
    // An ending with no note sounding on that channel and key, such as a repeated note-off, does
    // nothing.
    uint64_t& start = open_[Slot(part.channel, key)];
    if (start == kNone) return;
    // Length is capped so it fits the 25 bits above the 7-bit key: start 1000 ending at 1480 gives
    // length 480 and packed 480 << 7 | key.
    const uint64_t length = std::min<uint64_t>(tick - start, SketchNote::kMaxLength);
    part.notes.push_back(
        {Clamp32(start), static_cast<uint32_t>(length << 7) | static_cast<uint32_t>(key)});
    start = kNone;
  }
  // A note-on: a key struck again while it sounds ends the note before.
  void Begin(SketchPart& part, int key, uint64_t tick) {
    // Striking a sounding key again ends the earlier note at the new strike, so overlapping notes
    // of one key become back to back.
    End(part, key, tick);
    open_[Slot(part.channel, key)] = tick;
  }
  // The track ends: what still sounds ends there.
  void EndAll(std::array<SketchPart, 16>& parts, uint64_t tick) {
    for (int c = 1; c <= 16; ++c)
      for (int k = 0; k < 128; ++k) End(parts[static_cast<std::size_t>(c - 1)], k, tick);
  }

 private:
  static constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();
  static std::size_t Slot(int channel, int key) {
    return static_cast<std::size_t>((channel - 1) * 128 + key);
  }
  std::array<uint64_t, 16 * 128> open_;
};

void Finish(SketchPart& p) {
  const auto byStart = [](const SketchNote& a, const SketchNote& b) { return a.start < b.start; };
  // Notes are pushed as they end, not as they start, so they may be out of start order; the sort
  // runs only when needed and keeps notes with one start in the order they ended.
  if (!std::is_sorted(p.notes.begin(), p.notes.end(), byStart))
    std::stable_sort(p.notes.begin(), p.notes.end(), byStart);
  p.notes.shrink_to_fit();
  for (std::size_t b = 0; b < p.notes.size(); b += SketchPart::kBlockNotes) {
    uint64_t end = 0;
    const std::size_t stop = std::min(p.notes.size(), b + SketchPart::kBlockNotes);
    for (std::size_t i = b; i < stop; ++i) {
      end = std::max(end, p.notes[i].end());
      p.low = std::min(p.low, p.notes[i].key());
      p.high = std::max(p.high, p.notes[i].key());
    }
    // A block's end is the latest of all its notes, not its last note's, because a long earlier
    // note can outlast later ones.
    p.blockEnd.push_back(Clamp32(end));
  }
}

}  // namespace

std::string SketchPart::Label() const {
  std::string label = "Ch " + std::to_string(channel) + " \u00b7 ";
  if (role == Role::kDrums) return label + "Drums";
  if (role == Role::kMarkers) return label + "Section markers";
  // A channel with no program change is shown with program 0's name and a note saying none was
  // set.
  if (programs.empty()) return label + std::string(GmProgramName(0)) + " (no program set)";
  label += GmProgramName(programs.front());
  // "+N" counts the further programs the channel changes to after its first.
  if (programs.size() > 1) label += " +" + std::to_string(programs.size() - 1);
  return label;
}

void SketchPart::Sounding(uint64_t from, uint64_t to, std::size_t& first, std::size_t& last) const {
  // Notes that start before `to`...
  last = static_cast<std::size_t>(
      std::lower_bound(notes.begin(), notes.end(), to,
                       [](const SketchNote& n, uint64_t t) { return n.start < t; }) -
      notes.begin());
  // ... from the first block that has a note still sounding at `from`.
  first = last;
  // The first block whose latest end passes `from` starts the range; a note ending exactly at
  // `from` does not count as sounding. If no block qualifies, `first` equals `last` and the range
  // is empty.
  for (std::size_t b = 0; b * kBlockNotes < last; ++b)
    if (blockEnd[b] > from) {
      first = b * kBlockNotes;
      break;
    }
}

std::size_t SongSketch::Bytes() const {
  // Capacities are counted, not sizes, so reserved but unused space is included.
  std::size_t bytes = sizeof(SongSketch) + tempos.capacity() * sizeof(prep::TempoAt) +
                      meters.capacity() * sizeof(prep::MeterAt);
  for (const SketchPart& p : parts)
    bytes += sizeof(SketchPart) + p.notes.capacity() * sizeof(SketchNote) +
             p.blockEnd.capacity() * sizeof(uint32_t) + p.programs.capacity() * sizeof(int);
  return bytes;
}

SongSketch SketchSong(const prep::MidiSong& song, const prep::SongTimeline& tl,
                      const prep::ChannelTen& ten) {
  SongSketch sketch;
  sketch.ticksPerQuarter = tl.ticksPerQuarter;
  sketch.tempos = tl.tempo.tempos();
  sketch.meters = tl.meters;
  std::array<SketchPart, 16> parts;
  for (int c = 1; c <= 16; ++c) parts[static_cast<std::size_t>(c - 1)].channel = c;
  // Index 9 is channel 10, the only part whose role is not music.
  parts[9].role = ten.kind == prep::ChannelTen::kMarkers ? SketchPart::Role::kMarkers
                                                         : SketchPart::Role::kDrums;
  // Count first, so that each part's notes are allocated once.
  std::array<std::size_t, 16> ons{};
  // Note-ons with velocity above 0 are the ones Pairing begins, and each yields exactly one note
  // once its track's leftovers are ended, so the reservation matches.
  for (const prep::MidiTrack& t : song.tracks)
    for (const prep::MidiEvent& e : t.events)
      if (e.kind() == 0x9 && e.isChannel() && e.data2 > 0)
        ++ons[static_cast<std::size_t>(e.channel() - 1)];
  for (std::size_t c = 0; c < 16; ++c) parts[c].notes.reserve(ons[c]);

  Pairing pairing;
  for (std::size_t i = 0; i < song.tracks.size(); ++i) {
    const uint64_t start = tl.trackStart[i];
    uint64_t last = start;
    for (const prep::MidiEvent& e : song.tracks[i].events) {
      if (!e.isChannel()) continue;
      ++sketch.events;
      SketchPart& part = parts[static_cast<std::size_t>(e.channel() - 1)];
      const uint64_t tick = start + e.tick;
      last = tick;
      // A note-on with velocity 0 falls through to the ending branch, as the usual form of
      // note-off.
      if (e.kind() == 0x9 && e.data2 > 0)
        pairing.Begin(part, e.data1 & 0x7F, tick);
      else if (e.kind() == 0x8 || e.kind() == 0x9)
        pairing.End(part, e.data1 & 0x7F, tick);
      else if (e.kind() == 0xC && std::find(part.programs.begin(), part.programs.end(), e.data1) ==
                                      part.programs.end())
        part.programs.push_back(e.data1);
    }
    // Notes still sounding end at the track's end, or at its last channel event if that is later,
    // so none carries into the next track's pairing.
    pairing.EndAll(parts, std::max(last, start + song.tracks[i].endTick));
  }
  for (SketchPart& p : parts) {
    // Channels without notes get no part, so `parts` holds only channels that play, in channel
    // order.
    if (p.notes.empty()) continue;
    Finish(p);
    // The sketch's end is the latest block end over all parts, drums and markers included.
    for (uint32_t end : p.blockEnd) sketch.endTick = std::max<uint64_t>(sketch.endTick, end);
    sketch.parts.push_back(std::move(p));
  }
  return sketch;
}

}  // namespace prepwin
