#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads the whole file into `bytes`: the file is opened, read and closed here.
// False when it cannot be opened or read (a folder, no permission, too large
// for memory).
bool ReadSongFile(const std::string& path, std::vector<uint8_t>& bytes);
