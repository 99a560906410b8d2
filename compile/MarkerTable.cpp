/*
 * Translates drum marker keys 51 to 62 into the message to queue, using one table row per key. The
 * row's role decides how the message is built. Most roles give a program change on channel 10 with
 * the row's program for the family. Stop, pass and chosen ending build other messages, and the
 * fill role hands over to the family's fill function. The intro and main roles also write the
 * marker state in CompilerState.
 */
#include "compile/MarkerTable.h"

#include <array>

#include "compile/CompilerState.h"
#include "compile/FillMarker.h"

namespace {
constexpr int16_t kMarkerNoteOn = 0x99;
constexpr int16_t kMidiStop = 0xFC;

enum class Role { Stop, FixedEnding, Intro, ChosenEnding, Break, Pass, Main, Fill };

// One row per key 51 to 62: role, program by family (in the order of Brand),
// Yamaha section, and for the main markers their number and program.
struct MarkerRow {
  Role role;
  // Indexed by the Brand value, so this order must match the enum's order.
  std::array<int16_t, 3> program;  // by Brand: Roland, Yamaha, Korg
  int16_t section;
  int16_t mainNo;
  int16_t mainPc;
  int16_t ymMainSection;
};

// Row i is key 51 + i, so the rows must stay twelve and in key order.
constexpr std::array<MarkerRow, 12> kMarkers{{
    {Role::Stop, {0, 0, 0}, kSectionNone, 0, 0, 0},          // 51
    {Role::FixedEnding, {74, 94, 94}, 32, 0, 0, 0},          // 52
    {Role::Intro, {66, 82, 82}, 0, 0, 0, 0},                 // 53
    {Role::ChosenEnding, {0, 0, 0}, kSectionNone, 0, 0, 0},  // 54
    {Role::Break, {84, 91, 91}, 24, 0, 0, 0},                // 55
    {Role::Pass, {0, 0, 0}, kSectionNone, 0, 0, 0},          // 56
    {Role::Main, {0, 0, 83}, 8, 1, 0, 8},                    // 57
    {Role::Main, {1, 1, 84}, 9, 2, 1, 9},                    // 58
    {Role::Main, {8, 8, 85}, 10, 3, 8, 10},                  // 59
    {Role::Main, {9, 9, 86}, 11, 4, 9, 11},                  // 60
    {Role::Fill, {0, 0, 0}, kSectionNone, 0, 0, 0},          // 61
    {Role::Pass, {0, 0, 0}, kSectionNone, 0, 0, 0},          // 62
}};

std::size_t BrandIndex(Brand b) {
  return static_cast<std::size_t>(b);
}

MarkerMessage ProgramChange(int16_t program, int16_t section) {
  return {{kProgramChange10, program, 0}, section};
}
}  // namespace

MarkerMessage TranslateMarker(int32_t key, int32_t velocity, const PerformanceSettings& settings,
                              CompilerState& cs) {
  // There is no range check here: the caller must pass keys 51 to 62 only. For example, key 58
  // reads row 7.
  const MarkerRow& row = kMarkers[static_cast<std::size_t>(key - kFirstMarkerKey)];
  const int16_t program = row.program[BrandIndex(settings.brand)];
  // The marker passed on unchanged as a channel 10 note on; it is used for pass keys and as the
  // fallback.
  const StagedMsg pass{kMarkerNoteOn, static_cast<int16_t>(key), static_cast<int16_t>(velocity)};

  switch (row.role) {
    case Role::Stop:
      return {{kMidiStop, 0, 0}, kSectionNone};
    case Role::FixedEnding:
    case Role::Break:
      return ProgramChange(program, row.section);
    case Role::Intro:
      // MarkerStep has already counted this marker, so MsTagCount - 1 is its position counted from
      // 0. Intros beyond kStartPosMax are not recorded.
      if (cs.StartPos.size() < CompilerState::kStartPosMax)
        cs.StartPos.push_back(cs.MsTagCount - 1);
      return ProgramChange(program, row.section);
    case Role::ChosenEnding:
      // Before the start the marker only carries its tag: status 0 is never
      // sent to the keyboard.
      if (!cs.Started) return {{0, 0, 0}, kSectionNone};
      // Roland uses its own ending program; Yamaha and Korg share EndingPc.
      return ProgramChange(
          settings.brand == Brand::Roland ? settings.EndingRolandPc : settings.EndingPc,
          settings.EndingSection);
    case Role::Pass:
      return {pass, kSectionNone};
    case Role::Main:
      // A main key records its number, program and Yamaha section in the state before its program
      // change is returned.
      cs.MainNo = row.mainNo;
      cs.MainPc = row.mainPc;
      cs.YmMainSection = row.ymMainSection;
      return ProgramChange(program, row.section);
    case Role::Fill:
      switch (settings.brand) {
        case Brand::Roland:
          return RolandFill(cs);
        case Brand::Korg:
          return KorgFill(settings.KorgFillOn, velocity, cs);
        case Brand::Yamaha:
          return YamahaFill(cs);
      }
      // Reached only for a brand outside the three handled here; it then falls through to the pass
      // message.
      break;
  }
  return {pass, kSectionNone};
}
