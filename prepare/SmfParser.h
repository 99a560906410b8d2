#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "prepare/MidiSong.h"

namespace prep {

// Reads any Standard MIDI File: formats 0, 1 and 2, running status, system
// exclusive in its 0xF0 and 0xF7 forms, every meta event, any number of
// tracks, a RIFF "RMID" wrapper, chunks of other types, time-code division.
// Damage it can work around (a truncated last track, a track chunk length
// that does not match its events, stray system bytes) is repaired and noted
// in `song.notes`. Returns 0, or 1 with a one-line reason in `error`.
int ParseSmf(std::span<const uint8_t> bytes, MidiSong& song, std::string& error);

}  // namespace prep
