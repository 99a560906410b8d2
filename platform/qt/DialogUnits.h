#pragma once

#include <QFont>
#include <QRect>

// Dialog units to pixels: horizontal units are a quarter of the font's
// average character width, vertical units an eighth of its height, each
// rounded to nearest, so that the template's layout keeps its proportions
// with any dialog font.
struct BaseUnits {
  int x;  // average character width in pixels
  int y;  // character height in pixels
};

BaseUnits BaseUnitsOf(const QFont& font);

// a * b / c rounded to nearest, halves away from zero; 64-bit product.
int MulDiv(int a, int b, int c);

QRect DialogRectToPixels(const BaseUnits& units, int x, int y, int w, int h);
