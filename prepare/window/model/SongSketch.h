#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "prepare/ChannelTen.h"
#include "prepare/MidiSong.h"
#include "prepare/SongTimeline.h"

namespace prepwin {

// One note as the timeline draws it, 8 bytes: where it starts, how long it
// sounds and its key, at song ticks (a song longer than 2^32 ticks is drawn
// up to there).
struct SketchNote {
  static constexpr uint32_t kMaxLength = (1u << 25) - 1;
  uint32_t start = 0;
  uint32_t packed = 0;  // length << 7 | key

  uint32_t length() const { return packed >> 7; }
  int key() const { return static_cast<int>(packed & 0x7F); }
  uint64_t end() const { return uint64_t{start} + length(); }
};

// One channel's notes, sorted by start. Notes are kept in blocks of
// kBlockNotes with the latest end of each, so that the notes sounding in a
// stretch of time are found without walking the song.
struct SketchPart {
  static constexpr std::size_t kBlockNotes = 256;
  enum class Role { kMusic, kDrums, kMarkers };

  int channel = 0;            // 1 to 16
  Role role = Role::kMusic;   // channel 10: drums or the song's own markers
  std::vector<int> programs;  // program numbers (0 to 127) in the order they first come
  std::vector<SketchNote> notes;
  std::vector<uint32_t> blockEnd;  // the latest end of each block of notes
  int low = 127, high = 0;         // the lowest and highest key played

  // "Ch 1 · Acoustic Grand Piano": the channel and its General MIDI instrument.
  std::string Label() const;
  // The index range [first, last) of notes that sound in [from, to): every
  // such note lies in it (with some that do not, from blocks that hold both).
  void Sounding(uint64_t from, uint64_t to, std::size_t& first, std::size_t& last) const;
};

// What the timeline shows of a song, in compact arrays: one part per channel
// that plays notes, the tempo and meter changes.
struct SongSketch {
  std::vector<SketchPart> parts;  // by channel
  std::vector<prep::TempoAt> tempos;
  std::vector<prep::MeterAt> meters;
  double ticksPerQuarter = 480;
  uint64_t endTick = 0;  // where the last note ends
  long events = 0;       // the song's channel messages

  // Bytes the sketch holds.
  std::size_t Bytes() const;
};

// `ten` says what channel 10 holds: drums and markers get rows of their own.
SongSketch SketchSong(const prep::MidiSong& song, const prep::SongTimeline& tl,
                      const prep::ChannelTen& ten);

}  // namespace prepwin
