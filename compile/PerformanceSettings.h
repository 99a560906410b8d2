#pragma once

#include <cstdint>

enum class Brand { Roland, Yamaha, Korg };

// The performer's choices for the next Queue command, with the codes each
// intro and ending stands for on the three keyboard families. The compiler
// reads these, never the dialog's controls.
struct PerformanceSettings {
  Brand brand = Brand::Korg;
  int16_t IntroNo = 1;
  int16_t IntroPc = 66;
  int16_t IntroKorgPc = 80;
  int16_t IntroSection = 0;
  int16_t EndingNo = 1;
  int16_t EndingRolandPc = 74;
  int16_t EndingPc = 92;
  int16_t EndingSection = 32;
  int IntroOn = 1;
  int ClickOn = 0;
  bool KorgFillOn = false;  // "Korg Fill": the fill marker plays a Korg fill program
  int FxNo = 0;             // the "Fx" digit as read; below 1 no Korg set-up is sent

  bool operator==(const PerformanceSettings&) const = default;
};

struct IntroCodes {
  int16_t pc, korgPc, section;
};
struct EndingCodes {
  int16_t rolandPc, pc, section;
};

// Rows 1 to 4 of the intro and ending tables.
IntroCodes IntroCodesFor(int introNo);
EndingCodes EndingCodesFor(int endingNo);

void SelectIntro(PerformanceSettings& s, int introNo);
void SelectEnding(PerformanceSettings& s, int endingNo);
