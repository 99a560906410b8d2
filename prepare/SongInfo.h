#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace prep {

// What a song holds, in a few readable lines: format, tracks, division,
// tempos, meters, measures and length, the channels with their programs and
// notes, the markers, and the status text "Load Output.mid" shows for the
// file as it is. Returns 0, or 1 with a one-line reason when the bytes are
// no readable MIDI file.
int SongInfo(std::span<const uint8_t> bytes, std::vector<std::string>& lines, std::string& error);

}  // namespace prep
