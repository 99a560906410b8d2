#pragma once

class CQuentactrl1;
struct PerformanceSettings;

// The highest "Fx" digit; a larger number is sent as this one.
inline constexpr int kMaxFx = 9;

// The bank-select set-up sent at once to a Roland keyboard, or to a Korg
// keyboard with the "Fx" digit of the settings; nothing for Yamaha.
void SendKeyboardSetUp(CQuentactrl1& ctl, const PerformanceSettings& settings);

// The "Fx" text read as a decimal number the way atoi does: white space,
// an optional sign, digits; 0 when it holds no number.
int ReadFxNumber(const char* text);
