#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Per-Queue-command state shared by the line loop, the marker translation
// and the clock train.
struct CompilerState {
  // Time base.
  float MsPerQuarter = 0.0f;
  float MsPerClock = 0.0f;
  float MsPerTick = 0.0f;
  int32_t NoteOffLead = 1;
  int32_t MeasureTicks = 0;  // SoNoteDen x Division
  int32_t SoNoteDen = 0;     // quarter notes per measure, as the song gave it

  int32_t LastTime = 0;

  // Marker state.
  int32_t MsTagCount = 0;
  bool Started = false;
  int32_t PreStartCount = 0;
  int16_t MainNo = 2;
  int FillToggle = 0;
  int16_t YmMainSection = 0;
  std::optional<int16_t> MainPc;
  std::vector<int32_t> StartPos;  // at most kStartPosMax entries

  static constexpr int32_t kMsTagMaxCn = 500;
  static constexpr std::size_t kStartPosMax = 16;
};
