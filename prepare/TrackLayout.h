#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "prepare/MidiSong.h"
#include "prepare/SongTimeline.h"

namespace prep {

// What becomes of a channel message: its status in the output, or -1 when it
// is dropped.
struct ChannelFilter {
  bool keepChannelTen = false;  // the song's own markers stay (--keep-markers)
  bool ownMarkers = false;      // channel 10 holds markers, not drums: never moved
  int drumsTo = 0;

  int Status(const MidiEvent& e) const {
    if (e.kind() == 0xA) return -1;  // poly pressure: Load refuses it
    if (e.channel() != 10 || keepChannelTen) return e.status;
    if (ownMarkers || drumsTo == 0) return -1;
    return (e.status & 0xF0) | (drumsTo - 1);
  }
};

// Which music track each message goes to: the song's own tracks when it is
// format 1 with few enough, otherwise one per channel, neighbouring channels
// sharing a track when there are too many.
struct Layout {
  bool byChannel = false;
  std::vector<std::size_t> trackGroup;  // by the song's track
  std::size_t channelGroup[16] = {};
  std::vector<std::size_t> sizes;  // messages per music track
  uint64_t lastTick = 0;           // of the last message kept

  std::size_t GroupOf(std::size_t track, uint8_t status) const {
    return byChannel ? channelGroup[status & 0x0F] : trackGroup[track];
  }
};

// The layout for at most `limit` music tracks.
Layout PlanLayout(const MidiSong& song, const SongTimeline& tl, const ChannelFilter& filter,
                  std::size_t limit);

}  // namespace prep
