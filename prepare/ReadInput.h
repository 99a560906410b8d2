#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "prepare/MidiSong.h"

namespace prep {

// Reads a song or plan file whole; a gzip-compressed file (".mid.gz") is
// unpacked. Returns 0, or 1 with "cannot read PATH: REASON" in `error`.
int ReadInputFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// Reads and parses a song file. Returns 0, or 1 with a one-line reason that
// names the file.
int ReadInputSong(const std::string& path, MidiSong& song, std::string& error);

}  // namespace prep
