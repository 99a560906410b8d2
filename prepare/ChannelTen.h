#pragma once

#include <string>

#include "prepare/MidiSong.h"
#include "prepare/SongTimeline.h"

namespace prep {

// What channel 10 holds: nothing, a section plan's markers, or drums.
//
// It counts as markers only when it looks like a plan: every note on it is
// on a marker key (51 to 62), not one key hit again and again, at least one
// of them starts or changes a section (intro, main A to D, fill or break), at
// most two marker times a measure on average and never more than four in one
// measure, and at least two in three of them on a bar line (counted from
// tick 0, where the keyboard counts). Anything else is drums.
struct ChannelTen {
  enum Kind { kEmpty, kMarkers, kDrums } kind = kEmpty;
  long notes = 0;               // note-ons of velocity above 0
  long marks = 0;               // note-on messages of any velocity: what Load counts as markers
  bool markerKeysOnly = false;  // Load would take every one as a marker
  std::string why;              // one clause, for --info and the report
};

ChannelTen JudgeChannelTen(const MidiSong& song, const SongTimeline& tl, uint64_t measureTicks);

}  // namespace prep
