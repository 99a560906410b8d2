#pragma once

#include <cstdint>
#include <set>

#include "prepare/MidiSong.h"
#include "prepare/SongTimeline.h"

namespace prep {

// Channels as a bit set, bit 0 for channel 1.
using ChannelSet = uint16_t;
constexpr ChannelSet kAllChannels = 0xFFFF;
constexpr ChannelSet kChannelTen = 1u << 9;

// Where a set of channels sounds: a note is a note-on of velocity above 0; it
// sounds until its note-off.
struct NoteSpan {
  long notes = 0;
  uint64_t firstOn = 0, lastOn = 0;
  uint64_t lastEnd = 0;  // the last note-on or note-off, whichever is later
  bool any() const { return notes > 0; }
};

// Each channel's notes, messages and programs, at song ticks.
struct NoteScan {
  NoteSpan channel[16];
  long messages[16] = {};  // channel messages of any kind
  std::set<int> programs[16];

  NoteSpan Span(ChannelSet channels) const;
};

NoteScan ScanNotes(const MidiSong& song, const SongTimeline& tl);

}  // namespace prep
