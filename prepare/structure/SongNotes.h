#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "prepare/MidiSong.h"

namespace prep {

// One note of the song with its length, at song ticks.
struct SongNote {
  uint64_t start = 0, end = 0;
  int channel = 0;  // 0 to 15
  int key = 0;
  int program = 0;
  int part = 0;  // index into SongNotes::parts
};

// A part: the notes one track plays on one channel.
struct SongPart {
  int track = 0;
  int channel = 0;   // 0 to 15
  std::string name;  // the track's name, as written
  int notes = 0;
};

struct SongNotes {
  std::vector<SongNote> notes;  // in the order they start
  std::vector<SongPart> parts;
  uint64_t lastTick = 0;  // of the last note event read
};

// Every note of the song, channel 10 left out when `withoutChannelTen`.
SongNotes CollectNotes(const MidiSong& song, bool withoutChannelTen);

// The part that carries the tune: a track named for it (melody, vocal, lead,
// solo, voice, tune, singer), or else, of the parts that play one note at a
// time above middle C through a good share of the song, the one that sounds
// longest. -1 when no part looks like a tune.
int FindMelodyPart(const SongNotes& notes);

}  // namespace prep
