/*
 * Scales a template's dialog units to pixels for a given font: BaseUnitsOf measures the font once,
 * and DialogRectToPixels passes each coordinate through MulDiv, x against units.x / 4 and y
 * against units.y / 8.
 */
#include "platform/qt/DialogUnits.h"

#include <QFontMetrics>
#include <cstdint>

BaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics fm(font);
  // The average width of the 52 letters, rounded: (cx / 26 + 1) / 2.
  const int cx =
      fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {(cx / 26 + 1) / 2, fm.height()};
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const int64_t p = static_cast<int64_t>(a) * b;
  const int64_t half = (c < 0 ? -c : c) / 2;
  const bool negative = (p < 0) != (c < 0);
  // Rounding works on magnitudes and the sign is put back after; for example MulDiv(7, 9, 4) gives
  // p = 63, half = 2, q = 65 / 4 = 16.
  const int64_t q = ((p < 0 ? -p : p) + half) / (c < 0 ? -c : c);
  return static_cast<int>(negative ? -q : q);
}

QRect DialogRectToPixels(const BaseUnits& units, int x, int y, int w, int h) {
  return {MulDiv(x, units.x, 4), MulDiv(y, units.y, 8), MulDiv(w, units.x, 4),
          MulDiv(h, units.y, 8)};
}
