#pragma once

#include <cstdint>
#include <string>

// What a load leaves for the compiler; kept from one load to the next unless
// a load sets them.
struct SongFacts {
  uint32_t SmfFormat = 0;
  uint32_t Division = 0;   // ticks per quarter note
  uint32_t SoNoteDen = 0;  // quarter notes per measure: 2, 3 or 4
  uint32_t MesuLen = 0;    // ticks per measure
  std::string TimeSigTxt;  // "2/4", "3/4", "4/4", "6/8" or "?/?"
  uint32_t Sig34On = 0;
  int32_t TempoUs = 0;   // first tempo, microseconds per quarter note
  int16_t TempoBpm = 0;  // first tempo in beats per minute
  float MsPerTick = 0.0f;
  int32_t ItemCount = 0;  // lines of the last successful load
};
