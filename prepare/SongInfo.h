#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace prep {

// What a song holds, in a few readable lines: format, tracks, division,
// tempos, the meter in force, measures and length as a prepare counts them,
// where the first note falls against the bar lines, the channels with their programs and
// notes, the markers, and the status text "Load Output.mid" shows for the
// file as it is. Returns 0, or 1 with a one-line reason when the bytes are
// no readable MIDI file.
// `pickupBeats` places measure 1 as --pickup does; `musicLines` (what the
// bar-line analysis found) follow the line on the first note, whose own
// --pickup advice gives way to theirs when `musicSure`.
int SongInfo(std::span<const uint8_t> bytes, std::vector<std::string>& lines, std::string& error,
             double pickupBeats = 0, std::span<const std::string> musicLines = {},
             bool musicSure = false);

}  // namespace prep
