#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A format-1 song for the benchmarks: `events` event lines (note ons and offs,
// program changes, the four kept controllers, pitch bends and one tempo) spread
// over 11 tracks, every tick within six digits, every event with its status
// byte (no running status), Division 480, 4/4, 120 bpm. Reading it back gives
// exactly `events` lines.
std::vector<uint8_t> MakeBenchSong(std::size_t events);

// Writes MakeBenchSong(events) to `path`; false when the file cannot be written.
bool WriteBenchSong(const std::string& path, std::size_t events);
