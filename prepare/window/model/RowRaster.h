#pragma once

#include <cstddef>
#include <cstdint>

#include "prepare/BarGrid.h"
#include "prepare/window/model/MeasureSummary.h"
#include "prepare/window/model/SongSketch.h"

namespace prepwin {

// A part's row of the timeline in device pixels: 32-bit premultiplied ARGB,
// `stride` pixels from one line to the next, transparent where nothing plays.
struct PixelRow {
  uint32_t* pixels = nullptr;
  int stride = 0;
  int width = 0;
  int height = 0;
};

// Which stretch of the song the row shows: the tick at the left edge of
// pixel 0 and the ticks one pixel covers.
struct RowSpan {
  double leftTick = 0;
  double ticksPerPixel = 1;
};

// `argb` (premultiplied) at `alpha` (0 to 255) of its strength.
uint32_t Faded(uint32_t argb, int alpha);

// Draws each note of `part` that sounds in the row as a bar from its start
// to its end, higher keys higher. Costs the notes in view and the pixels
// they cover, whatever the song's length.
void RasterNotes(const SketchPart& part, const RowSpan& span, PixelRow row, uint32_t argb);

// Draws the part's measures: under each pixel column a line over the keys
// its measures sound, stronger where more notes start. Costs the measures
// and columns in view.
void RasterSummary(const MeasureSummary& summary, std::size_t part, const SketchPart& keys,
                   const prep::BarGrid& grid, const RowSpan& span, PixelRow row, uint32_t argb);

}  // namespace prepwin
