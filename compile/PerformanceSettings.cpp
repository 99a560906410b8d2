/*
 * Maps intro and ending numbers to their per-family codes through two four-row tables, and copies
 * the chosen row into the settings.
 */
#include "compile/PerformanceSettings.h"

#include <array>

namespace {
// Intro 4 and ending 4 share the Korg and Yamaha codes of row 3.
constexpr std::array<IntroCodes, 4> kIntro{{{66, 80, 0}, {67, 81, 1}, {64, 82, 2}, {65, 82, 2}}};
constexpr std::array<EndingCodes, 4> kEnding{
    {{74, 92, 32}, {75, 93, 33}, {72, 94, 34}, {73, 94, 34}}};

int Row(int n) {
  // Clamps to rows 0 to 3: 0 or below picks row 0, and 7 picks row 3.
  return n < 1 ? 0 : (n > 4 ? 3 : n - 1);
}
}  // namespace

IntroCodes IntroCodesFor(int introNo) {
  return kIntro[Row(introNo)];
}
EndingCodes EndingCodesFor(int endingNo) {
  return kEnding[Row(endingNo)];
}

void SelectIntro(PerformanceSettings& s, int introNo) {
  const IntroCodes c = IntroCodesFor(introNo);
  // The stored number is the clamped one, so IntroNo always matches the codes stored beside it; 7
  // is stored as 4.
  s.IntroNo = static_cast<int16_t>(Row(introNo) + 1);
  s.IntroPc = c.pc;
  s.IntroKorgPc = c.korgPc;
  s.IntroSection = c.section;
}

void SelectEnding(PerformanceSettings& s, int endingNo) {
  const EndingCodes c = EndingCodesFor(endingNo);
  s.EndingNo = static_cast<int16_t>(Row(endingNo) + 1);
  s.EndingRolandPc = c.rolandPc;
  s.EndingPc = c.pc;
  s.EndingSection = c.section;
}
