#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "import/EventList.h"
#include "import/SongFacts.h"

// How far a read of a song's bytes came.
enum ReadSongResult : int {
  kSongLoaded = 0,
  kSongNoMThd = 1,       // the bytes do not begin with "MThd"
  kSongUnsupported = 2,  // a header of a format other than 1
  kSongBadTracks = 3,    // the track chunks failed to read
};

struct SongRead {
  int result = kSongNoMThd;  // a ReadSongResult
  std::string status;        // the status text that Load shows for this outcome
  uint32_t tracksBegun = 0;  // track chunks begun (a twelfth one stops the read)
};

// The one sequence that reads a song's bytes as "Load Output.mid" does: the
// header, the format check, then the tracks into `events` (cleared first),
// and on success `ItemCount` and `MsPerTick`. `song` keeps what an earlier
// load left unless these bytes set it. `headerAccepted` runs after the format
// check and before the list is cleared, for a caller that shows the new
// Division then.
SongRead ReadSong(std::span<const uint8_t> bytes, SongFacts& song, EventList& events,
                  const std::function<void()>& headerAccepted = {});
