#include "prepare/window/SectionColors.h"

namespace SectionColors {
namespace {

// Hue and saturation by marker key; ending and stop grey-brown, the
// passes never drawn.
QColor Base(int key) {
  switch (key) {
    case 53:
      return QColor::fromHsv(140, 120, 255);  // intro: green
    case 57:
      return QColor::fromHsv(210, 120, 255);  // A: blue
    case 58:
      return QColor::fromHsv(265, 110, 255);  // B: violet
    case 59:
      return QColor::fromHsv(180, 120, 255);  // C: teal
    case 60:
      return QColor::fromHsv(320, 100, 255);  // D: pink
    case 61:
      return QColor::fromHsv(45, 150, 255);  // fill: yellow
    case 55:
      return QColor::fromHsv(0, 140, 255);  // break: red
    case 54:
    case 52:
      return QColor::fromHsv(25, 90, 230);  // endings: brown
    default:
      return QColor::fromHsv(0, 0, 200);  // stop
  }
}

}  // namespace

bool IsDark(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() < 128;
}

QColor Fill(int key, bool dark) {
  const QColor c = Base(key);
  return dark ? QColor::fromHsv(c.hue(), std::min(255, c.saturation() + 40), c.value() / 2) : c;
}

QColor Edge(int key, bool dark) {
  return dark ? Fill(key, dark).lighter(160) : Fill(key, dark).darker(150);
}

QColor Text(bool dark) {
  return dark ? QColor(240, 240, 240) : QColor(20, 20, 20);
}

QColor Notes(prepwin::SketchPart::Role role, bool dark) {
  switch (role) {
    case prepwin::SketchPart::Role::kDrums:
      return dark ? QColor(200, 170, 120, 200) : QColor(120, 80, 30, 200);
    case prepwin::SketchPart::Role::kMarkers:
      return dark ? QColor(160, 160, 160, 170) : QColor(110, 110, 110, 170);
    case prepwin::SketchPart::Role::kMusic:
      break;
  }
  return dark ? QColor(140, 190, 255, 230) : QColor(25, 80, 170, 230);
}

QColor Playhead(bool dark) {
  return dark ? QColor(255, 110, 90) : QColor(210, 30, 20);
}

}  // namespace SectionColors
