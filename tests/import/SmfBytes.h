#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "examples/SmfWriter.h"
#include "import/ByteSource.h"
#include "import/EventList.h"
#include "import/ReadSong.h"
#include "import/SmfReader.h"
#include "import/SongFacts.h"

// Builders of small MIDI files as bytes, for the reader's fixtures.
using Bytes = smf::Bytes;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes Header(uint16_t format, uint16_t tracks, uint16_t division) {
  return smf::HeaderChunk(format, tracks, division);
}

// A track chunk around `events` (delta times included); the length field is
// right, though the reader does not use it.
inline Bytes Track(const Bytes& events) {
  return smf::TrackChunk(events);
}

inline const Bytes kEot{0x00, 0xFF, 0x2F, 0x00};

// A format 1 song of the given tracks, Division 480.
inline Bytes Song(std::initializer_list<Bytes> trackEvents, uint16_t division = 480) {
  Bytes out = Header(1, static_cast<uint16_t>(trackEvents.size()), division);
  for (const Bytes& t : trackEvents) {
    const Bytes chunk = Track(Cat({t, kEot}));
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

// What one run of the reader over some bytes leaves.
struct ReadOutcome {
  int found = 0;  // FindMThd
  int rc = -1;    // ReadTracks; -1 when it did not run (no header, format not 1)
  std::string message;
  std::vector<std::string> lines;
  SongFacts song;
  uint32_t trkCount = 0;
};

// Runs the reader as the Load command does, on fresh song facts unless given.
inline ReadOutcome ReadBytes(const Bytes& bytes, SongFacts song = {}) {
  ReadOutcome out;
  EventList list;
  const SongRead read = ReadSong(bytes, song, list);
  out.found = read.result != kSongNoMThd;
  if (read.result == kSongLoaded) out.rc = 0;
  if (read.result == kSongBadTracks) {
    out.rc = 1;
    out.message = read.status;
  }
  for (int i = 0; i < list.count(); ++i) out.lines.emplace_back(list.line(i));
  out.song = song;
  out.trkCount = read.tracksBegun;
  return out;
}
