/*
 * Paints one part's row of the timeline into a raw pixel buffer, either as note bars or as
 * per-column measure summaries. Both ways map keys to pixel lines through KeyScale. Each rectangle
 * is clipped in Fill, so notes or columns that reach past the row's edges are safe to pass.
 * RasterNotes asks the part for the notes sounding in the ticks in view. RasterSummary walks the
 * pixel columns and merges the measure cells each column covers.
 */
#include "prepare/window/model/RowRaster.h"

#include <algorithm>
#include <cmath>

#include "prepare/window/model/SongGrid.h"

namespace prepwin {
namespace {

// Key to pixel line: the part's keys fill the row, the highest at the top.
struct KeyScale {
  int low, span, height, bar;
  KeyScale(const SketchPart& p, int rowHeight) : height(rowHeight) {
    low = std::min(p.low, p.high);
    // The span is at least 1, so a part that plays a single key does not divide by zero in Top.
    span = std::max(1, p.high - low);
    // The bar is 1 to 3 pixels thick: a 30-pixel row with a span of 20 gives 30/21 = 1, and a span
    // of 4 gives 6, clamped to 3.
    bar = std::clamp(rowHeight / (span + 1), 1, 3);
  }
  int Top(int key) const {
    const int room = std::max(0, height - bar);
    // With height 30 and bar 3, room is 27. For low 60 and span 12, key 72 gives 0, key 60 gives
    // 27, and key 66 gives 27 - 6*27/12 = 14.
    return room - (std::clamp(key, low, low + span) - low) * room / span;
  }
};

void Fill(PixelRow row, int x0, int x1, int y0, int y1, uint32_t argb) {
  x0 = std::max(x0, 0);
  x1 = std::min(x1, row.width);
  y0 = std::max(y0, 0);
  y1 = std::min(y1, row.height);
  for (int y = y0; y < y1; ++y)
    std::fill(row.pixels + y * row.stride + x0, row.pixels + y * row.stride + x1, argb);
}

}  // namespace

uint32_t Faded(uint32_t argb, int alpha) {
  alpha = std::clamp(alpha, 0, 255);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t c = (argb >> shift) & 0xFF;
    // Scales every channel, alpha included, by alpha/255 with rounding, so a premultiplied colour
    // stays premultiplied: 255 at alpha 128 gives (32640+127)/255 = 128.
    out |= ((c * static_cast<uint32_t>(alpha) + 127) / 255) << shift;
  }
  return out;
}

void RasterNotes(const SketchPart& part, const RowSpan& span, PixelRow row, uint32_t argb) {
  if (row.width <= 0 || row.height <= 0 || part.notes.empty()) return;
  const double from = std::max(0.0, span.leftTick);
  const double to = span.leftTick + row.width * span.ticksPerPixel;
  if (to <= 0) return;
  std::size_t first = 0, last = 0;
  part.Sounding(static_cast<uint64_t>(from), static_cast<uint64_t>(std::ceil(to)), first, last);
  const KeyScale keys(part, row.height);
  for (std::size_t i = first; i < last; ++i) {
    const SketchNote& n = part.notes[i];
    // Notes that end at or before the left edge would only touch pixels left of 0 and are skipped.
    if (static_cast<double>(n.end()) <= from) continue;
    const auto x0 = static_cast<int>(std::floor((n.start - span.leftTick) / span.ticksPerPixel));
    // Each note is at least one pixel wide, so very short notes stay visible at coarse zoom.
    const auto x1 =
        std::max(x0 + 1, static_cast<int>(std::ceil((static_cast<double>(n.end()) - span.leftTick) /
                                                    span.ticksPerPixel)));
    const int y = keys.Top(n.key());
    Fill(row, x0, x1, y, y + keys.bar, argb);
  }
}

void RasterSummary(const MeasureSummary& summary, std::size_t part, const SketchPart& keys,
                   const prep::BarGrid& grid, const RowSpan& span, PixelRow row, uint32_t argb) {
  if (row.width <= 0 || row.height <= 0 || summary.measures() < 0) return;
  const KeyScale scale(keys, row.height);
  const int busiest = std::max(1, summary.Busiest(part));
  const auto cellAt = [&](double tick) {
    if (tick < 0) return -1;
    return static_cast<int>(std::min<long long>(
        std::max<long long>(grid.MeasureOf(static_cast<uint64_t>(tick)), 0), summary.measures()));
  };
  // The song ends at the bar line after the last measure; columns past it, and columns before tick
  // 0, stay transparent.
  const double songEnd = static_cast<double>(BarTick(grid, summary.measures() + 1));
  for (int x = 0; x < row.width; ++x) {
    const double t0 = span.leftTick + x * span.ticksPerPixel;
    const double t1 = std::min(t0 + span.ticksPerPixel, songEnd);
    if (t1 <= 0 || t0 >= songEnd) continue;
    const int m0 = std::max(cellAt(std::max(0.0, t0)), 0);
    // Stepping just below t1 keeps a column that ends exactly on a bar line from counting the next
    // measure too.
    const int m1 = cellAt(t1 - 1e-9);
    int notes = 0, low = 127, high = 0;
    for (int m = m0; m <= m1; ++m) {
      const MeasureCell& c = summary.At(part, m);
      notes = std::max<int>(notes, c.notes);
      if (!c.sounds()) continue;
      low = std::min<int>(low, c.low);
      high = std::max<int>(high, c.high);
    }
    if (low > high) continue;
    // Strength runs from 90 for measures where no note starts up to 255 for the busiest: with
    // busiest 8 and 4 notes, 90 + 165*4/8 = 172.
    const uint32_t color = Faded(argb, 90 + 165 * notes / busiest);
    // The line spans from the top of the highest key down to the bottom of the lowest key's bar.
    Fill(row, x, x + 1, scale.Top(high), scale.Top(low) + scale.bar, color);
  }
}

}  // namespace prepwin
