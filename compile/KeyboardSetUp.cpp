/*
 * Sends the bank-select set-up for the chosen keyboard family at once through SendNow, and reads
 * the "Fx" text that picks the Korg set-up's numbers. Roland always gets the same eight messages
 * from the table, Korg gets four messages built from the Fx number, and Yamaha gets nothing.
 */
#include "compile/KeyboardSetUp.h"

#include <algorithm>
#include <array>
#include <limits>

#include "compile/PerformanceSettings.h"
#include "transport/StagedMessage.h"

namespace {
// Bank MSB and LSB on channels 5, 7, 8 and 9.
constexpr std::array<StagedMsg, 8> kRolandSetUp{{
    {0xB4, 0, 0},
    {0xB4, 32, 4},
    {0xB6, 0, 1},
    {0xB6, 32, 4},
    {0xB7, 0, 2},
    {0xB7, 32, 4},
    {0xB8, 0, 3},
    {0xB8, 32, 4},
}};
constexpr int16_t kKorgBankMsb = 121;

void SendKorgSetUp(CQuentactrl1& ctl, int fxNo) {
  // A number above kMaxFx is sent as kMaxFx, and zero or a negative number sends no Korg set-up at
  // all; for example, FxNo 12 gives fx 9.
  const int fx = std::min(fxNo, kMaxFx);
  if (fx <= 0) return;
  const auto n = static_cast<int16_t>(fx);
  SendNow(ctl, {0xB7, 0, kKorgBankMsb});
  SendNow(ctl, {0xB7, 32, n});
  SendNow(ctl, {0xB8, 0, kKorgBankMsb});
  // The second channel takes the next number, so fx 9 gives the LSBs 9 and 10.
  SendNow(ctl, {0xB8, 32, static_cast<int16_t>(n + 1)});
}
}  // namespace

int ReadFxNumber(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Digits stop adding once v passes the int range, so v cannot overflow; "99999999999" gives
    // the int maximum, and with a minus sign the int minimum.
    if (v <= std::numeric_limits<int>::max()) v = v * 10 + (*p - '0');
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

void SendKeyboardSetUp(CQuentactrl1& ctl, const PerformanceSettings& settings) {
  switch (settings.brand) {
    case Brand::Roland:
      for (const StagedMsg& m : kRolandSetUp) SendNow(ctl, m);
      break;
    case Brand::Korg:
      SendKorgSetUp(ctl, settings.FxNo);
      break;
    case Brand::Yamaha:
      break;
  }
}
