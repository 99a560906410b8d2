#include "compile/FillMarker.h"

#include <array>

#include "compile/CompilerState.h"

namespace {
constexpr int16_t kMarkerNoteOn = 0x99;
constexpr int16_t kFillKey = 61;

// Roland fill program and the toggle after it, by main variation 1 to 4 and
// the toggle before it: the fills of main 2 and 3 alternate between two
// programs.
struct RolandFillStep {
  int16_t program;
  int nextToggle;
};
constexpr std::array<std::array<RolandFillStep, 2>, 4> kRolandFill{{
    {{{88, 0}, {88, 0}}},
    {{{96, 1}, {99, 0}}},
    {{{98, 1}, {89, 0}}},
    {{{97, 1}, {97, 1}}},
}};

// Korg fill programs for main 1 to 4.
constexpr std::array<int16_t, 4> kKorgFill{87, 88, 89, 90};

// Yamaha fill section of main sections 8 to 11.
constexpr int16_t kYamahaFirstMain = 8;
constexpr int16_t kYamahaFirstFill = 16;
constexpr int16_t kYamahaFillWithoutMain = 24;

std::size_t MainIndex(int16_t mainNo) {
  if (mainNo < 1) return 0;
  if (mainNo > 4) return 3;
  return static_cast<std::size_t>(mainNo - 1);
}
}  // namespace

MarkerMessage RolandFill(CompilerState& cs) {
  const RolandFillStep step = kRolandFill[MainIndex(cs.MainNo)][cs.FillToggle ? 1 : 0];
  cs.FillToggle = step.nextToggle;
  return {{kProgramChange10, step.program, 0}, kSectionNone};
}

MarkerMessage KorgFill(bool korgFillOn, int32_t velocity, const CompilerState& cs) {
  if (!korgFillOn) return {{kMarkerNoteOn, kFillKey, static_cast<int16_t>(velocity)}, kSectionNone};
  return {{kProgramChange10, kKorgFill[MainIndex(cs.MainNo)], 0}, kSectionNone};
}

MarkerMessage YamahaFill(CompilerState& cs) {
  int16_t section = kYamahaFillWithoutMain;
  if (cs.YmMainSection == 0) {
    cs.YmMainSection = kYamahaFirstMain;
  } else {
    section = static_cast<int16_t>(kYamahaFirstFill + (cs.YmMainSection - kYamahaFirstMain));
  }
  // Before any main marker the fill plays over main A, program 0.
  return {{kProgramChange10, cs.MainPc.value_or(0), 0}, section};
}
