#pragma once

#include <QColor>
#include <QPalette>

#include "prepare/window/model/SongSketch.h"

// The timeline's colours, from the desktop's palette: each section its own
// hue, lighter on a light theme and deeper on a dark one.
namespace SectionColors {

bool IsDark(const QPalette& palette);
QColor Fill(int key, bool dark);
QColor Edge(int key, bool dark);
QColor Text(bool dark);
QColor Notes(prepwin::SketchPart::Role role, bool dark);
QColor Playhead(bool dark);

}  // namespace SectionColors
