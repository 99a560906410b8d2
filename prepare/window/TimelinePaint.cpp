// How the timeline draws itself: only what is in view, from the sketch's
// arrays; each part's row as pixels the row rasteriser fills.
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "prepare/SectionPlan.h"
#include "prepare/window/SectionColors.h"
#include "prepare/window/TimelineView.h"
#include "prepare/window/model/RowRaster.h"
#include "prepare/window/model/SongGrid.h"

namespace {

// Finer than this, parts show their notes; coarser, their measures.
constexpr double kNotesFromPxPerMeasure = 24;

// A step between numbered bar lines that leaves room for the numbers.
int LabelStep(double pxPerMeasure, int labelPx) {
  // Doubles the step from 1 until that many measures span at least labelPx pixels, stopping at
  // 2^20; for example, at 12 px a measure and labelPx 40 it tries 12, 24 and 48 px and returns 4.
  int step = 1;
  while (step * pxPerMeasure < labelPx && step < (1 << 20)) step *= 2;
  return step;
}

// Converts microseconds per quarter to beats per minute rounded to a tenth: 600,000,000 is
// 60,000,000 µs a minute times 10, so 470000 gives 1276.6, which rounds to 1277 and is shown as
// 127.7.
QString Bpm(uint32_t usPerQuarter) {
  const double bpm = std::round(600'000'000.0 / usPerQuarter) / 10;
  // A whole tempo is printed without decimals, so 500000 µs gives "120" rather than "120.0".
  return QString::number(bpm, 'f', bpm == std::floor(bpm) ? 0 : 1);
}

// Opaque colours between the background and the text: a solid one-pixel
// column is filled far faster than a blended one.
QColor Mixed(const QColor& over, const QColor& under, int percent) {
  // Integer blend per channel weighted by percent; with black text over a white base at 14 %, each
  // channel is (0·14 + 255·86) / 100 = 219, and the result is fully opaque.
  const auto mix = [&](int a, int b) { return (a * percent + b * (100 - percent)) / 100; };
  return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()),
                mix(over.blue(), under.blue()));
}

}  // namespace

// The viewport is marked opaque, so every pixel of the dirty area must be painted here; the Base
// fill covers whatever the layers below leave untouched.
void TimelineView::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  const QRect area = event->rect();
  const QPalette& pal = palette();
  p.fillRect(area, pal.color(QPalette::Base));
  // Without a song, the hint is centred in the whole viewport and nothing else is drawn.
  if (!hasSong()) {
    p.setPen(pal.color(QPalette::PlaceholderText));
    p.drawText(viewport()->rect(), Qt::AlignCenter,
               tr("Open a MIDI song: File \u203a Open, or drop it here"));
    return;
  }
  // Measures hidden under the label column are not painted, so the range starts where the label
  // column ends.
  const int x0 = std::max(area.left(), labelWidth_);
  const int from = std::max(1, std::min(measureAt(x0), measures()));
  // One past the bar line nearest the right edge, so a partly shown measure still gets its closing
  // line, but never past measures() + 1, the line after the last measure.
  int to = nearestBarLine(area.right()) + 1;
  to = std::min(to, measures() + 1);
  // Layer order matters: row shading, then bar lines, then part contents over them, then the
  // header bands, the cursor band over all of these, and the label column last so it covers
  // whatever is scrolled under it.
  paintRowBackgrounds(p, area);
  paintBarLines(p, area, from, to);
  paintParts(p, area);
  paintRuler(p, area);
  paintLane(p, area);
  paintTempo(p, area);
  paintCursor(p);
  // The part labels stay put over the rows scrolled under them.
  const QRect labels(0, 0, labelWidth_, viewport()->height());
  if (area.intersects(labels)) {
    p.fillRect(labels, pal.color(QPalette::Window));
    p.setPen(pal.color(QPalette::WindowText));
    const QFontMetrics fm = fontMetrics();
    p.drawText(rulerRect().intersected(labels).adjusted(6, 0, -4, 0), Qt::AlignVCenter,
               tr("Measure"));
    p.drawText(laneRect().intersected(labels).adjusted(6, 0, -4, 0), Qt::AlignVCenter,
               tr("Sections"));
    p.drawText(tempoRect().intersected(labels).adjusted(6, 0, -4, 0), Qt::AlignVCenter,
               tr("Tempo, meter"));
    // Part labels are clipped below the tempo band, so rows scrolled upward never write over the
    // header labels.
    const int header = tempoRect().bottom() + 1;
    p.setClipRect(QRect(0, header, labelWidth_, viewport()->height() - header));
    for (std::size_t i = 0; i < sketch_->parts.size(); ++i) {
      const QRect r = partRect(static_cast<int>(i));
      if (!r.intersects(area)) continue;
      // The label is elided to the same width as the rect it is drawn in, labelWidth_ − 10.
      const QString text = fm.elidedText(QString::fromStdString(sketch_->parts[i].Label()),
                                         Qt::ElideRight, labelWidth_ - 10);
      p.drawText(QRect(6, r.top(), labelWidth_ - 10, r.height()), Qt::AlignVCenter, text);
    }
    p.setClipping(false);
    p.setPen(pal.color(QPalette::Mid));
    p.drawLine(labelWidth_ - 1, 0, labelWidth_ - 1, viewport()->height());
  }
}

void TimelineView::paintRowBackgrounds(QPainter& p, const QRect& area) {
  const QPalette& pal = palette();
  // Only odd rows get AlternateBase; even rows keep the Base fill from paintEvent, which gives the
  // striping.
  for (std::size_t i = 1; i < sketch_->parts.size(); i += 2) {
    const QRect r = partRect(static_cast<int>(i));
    if (r.intersects(area))
      p.fillRect(QRect(labelWidth_, r.top(), r.width() - labelWidth_, r.height()).intersected(area),
                 pal.color(QPalette::AlternateBase));
  }
}

void TimelineView::paintBarLines(QPainter& p, const QRect& area, int from, int to) {
  const QPalette& pal = palette();
  const QColor text = pal.color(QPalette::Text), base = pal.color(QPalette::Base);
  // Two opaque greys, 14 % and 32 % of the way from the base colour to the text colour, used for
  // ordinary and emphasised bar lines.
  const QColor line = Mixed(text, base, 14), strong = Mixed(text, base, 32);
  // Lines are thinned out so they are at least 6 px apart.
  const int step = LabelStep(pxPerMeasure_, 6);
  // Lines start 4 px above the ruler's bottom edge, but the ruler and tempo bands are filled
  // afterwards, so the lines stay visible only in the lane and the part rows.
  const int top = rulerRect().bottom() - 4;
  const int height = viewport()->height() - top;
  // Starts on a measure m with (m − 1) a multiple of step; for example, from 10 with step 4 starts
  // at 9, then 13, 17 and so on, so the lines stay at fixed measures while scrolling.
  for (int m = from - (from - 1) % step; m <= to; m += step) {
    const int x = xOfMeasure(m);
    if (x < std::max(labelWidth_, area.left()) || x > area.right()) continue;
    // Every fourth drawn line is emphasised; with step 4 these are measures 1, 17, 33 and so on.
    p.fillRect(QRect(x, top, 1, height), (m - 1) % (4 * step) == 0 ? strong : line);
  }
  // The lead-in before measure 1, shaded.
  const int lead = xOfMeasure(1);
  const int left = static_cast<int>(std::lround(xOfTick(0)));
  // A positive firstBar puts measure 1 after tick 0, so the span between them is shaded with a
  // faint translucent tint from the ruler down.
  if (grid_.firstBar > 0 && lead > labelWidth_) {
    QColor shade = pal.color(QPalette::Text);
    shade.setAlpha(18);
    const int l = std::max(left, labelWidth_);
    p.fillRect(QRect(l, rulerRect().top(), lead - l, viewport()->height()), shade);
  }
}

void TimelineView::paintRuler(QPainter& p, const QRect& area) {
  const QRect r = rulerRect();
  if (!r.intersects(area)) return;
  const QPalette& pal = palette();
  p.fillRect(r.adjusted(labelWidth_, 0, 0, 0), pal.color(QPalette::AlternateBase));
  const QFontMetrics fm = fontMetrics();
  // The step leaves room for a four-digit number plus 8 px. Both steps are powers of two and this
  // one is at least the bar-line step, so every numbered measure also has a drawn line.
  const int step = LabelStep(pxPerMeasure_, fm.horizontalAdvance(QStringLiteral("0000")) + 8);
  p.setPen(pal.color(QPalette::Text));
  const int first = measureAt(std::max(area.left(), labelWidth_));
  // Capped at measures(), not measures() + 1: the closing line after the last measure gets no
  // number.
  const int last = std::min(nearestBarLine(area.right()) + 1, measures());
  for (int m = first - (first - 1) % step; m <= last; m += step) {
    const int x = xOfMeasure(m);
    // A number whose tick mark would sit under the label column is skipped.
    if (x + 2 < labelWidth_) continue;
    p.drawLine(x, r.bottom() - 5, x, r.bottom());
    p.drawText(QRect(x + 3, r.top(), fm.horizontalAdvance(QString::number(m)) + 4, r.height() - 2),
               Qt::AlignVCenter | Qt::AlignLeft, QString::number(m));
  }
  if (grid_.firstBar > 0) {
    const int left = std::max(static_cast<int>(std::lround(xOfTick(0))), labelWidth_);
    const int lead = xOfMeasure(1);
    // "lead-in" is written only when the shaded gap is wider than the text plus 6 px.
    if (lead - left > fm.horizontalAdvance(tr("lead-in")) + 6)
      p.drawText(QRect(left + 3, r.top(), lead - left - 3, r.height()), Qt::AlignVCenter,
                 tr("lead-in"));
  }
  p.setPen(pal.color(QPalette::Mid));
  p.drawLine(labelWidth_, r.bottom(), r.right(), r.bottom());
}

void TimelineView::paintLane(QPainter& p, const QRect& area) {
  const QRect lane = laneRect();
  if (!lane.intersects(area)) return;
  const QPalette& pal = palette();
  const bool dark = SectionColors::IsDark(pal);
  const QFontMetrics fm = fontMetrics();
  const auto& entries = plan_->entries();
  // Save and restore keep the lane's clip and antialiasing from reaching the separator line and
  // the later bands.
  p.save();
  p.setClipRect(QRect(labelWidth_, lane.top(), lane.width() - labelWidth_, lane.height()));
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    int start = entries[static_cast<std::size_t>(i)].measure;
    // A block runs from its start measure to the bar line after its last measure, BlockEnd(i) + 1.
    int end = plan_->BlockEnd(i) + 1;
    // While a start is dragged, its block and the one before follow it.
    if (dragging_) {
      // For example, with blocks starting at 1 and 9 and a drag from 9 to 13, the first block is
      // drawn over 1 to 13 and the second from 13 to its end.
      if (start == dragFrom_) start = dragTo_;
      if (i + 1 < static_cast<int>(entries.size()) &&
          entries[static_cast<std::size_t>(i) + 1].measure == dragFrom_)
        end = dragTo_;
    }
    const int x0 = xOfMeasure(start), x1 = xOfMeasure(end);
    if (x1 < area.left() || x0 > area.right()) continue;
    // The box is inset 1 px from its bar lines and 3 px from the lane edges, and stays at least 2
    // px wide.
    const QRectF box(x0 + 1, lane.top() + 3, std::max(2, x1 - x0 - 2), lane.height() - 6);
    const int key = entries[static_cast<std::size_t>(i)].key;
    p.setPen(QPen(SectionColors::Edge(key, dark), 1));
    p.setBrush(SectionColors::Fill(key, dark));
    p.drawRoundedRect(box, 3, 3);
    const QString name = QString::fromUtf8(prep::SectionName(key).data());
    // The name is drawn only if the box fits at least its first letter, an ellipsis and 6 px.
    if (box.width() > fm.horizontalAdvance(name.left(1) + QChar(0x2026)) + 6) {
      p.setPen(SectionColors::Text(dark));
      // The name stays in view while its block is scrolled off to the left.
      const QRectF label(std::max<double>(box.left(), labelWidth_) + 4, box.top(),
                         box.right() - std::max<double>(box.left(), labelWidth_) - 4, box.height());
      p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                 fm.elidedText(name, Qt::ElideRight, static_cast<int>(label.width())));
    }
  }
  // While dragging, a 3 px highlight line marks the bar line where the start would land.
  if (dragging_) {
    QPen pen(pal.color(QPalette::Highlight), 3);
    p.setPen(pen);
    const int x = xOfMeasure(dragTo_);
    p.drawLine(x, lane.top(), x, lane.bottom());
  }
  p.restore();
  p.setPen(pal.color(QPalette::Mid));
  p.drawLine(labelWidth_, lane.bottom(), lane.right(), lane.bottom());
}

void TimelineView::paintTempo(QPainter& p, const QRect& area) {
  const QRect r = tempoRect();
  if (!r.intersects(area)) return;
  const QPalette& pal = palette();
  p.fillRect(r.adjusted(labelWidth_, 0, 0, 0), pal.color(QPalette::AlternateBase));
  p.save();
  p.setClipRect(r.adjusted(labelWidth_, 0, 0, 0));
  const QFontMetrics fm = fontMetrics();
  // A label begins at its change: one a little left of the area may reach into it.
  const double from = tickAt(std::max(area.left(), labelWidth_) - 120);
  const double to = tickAt(area.right());
  // A far-left sentinel so the first label is never skipped for overlap.
  int lastRight = -1000000;
  // Tempos and meters in time order, each once: where labels would meet,
  // the later one waits for room.
  std::size_t t = 0, m = 0;
  const auto& tempos = sketch_->tempos;
  const auto& meters = sketch_->meters;
  while (t < tempos.size() || m < meters.size()) {
    // Merges the two lists by tick; on equal ticks the meter comes first.
    const bool meterNext =
        m < meters.size() && (t >= tempos.size() || meters[m].tick <= tempos[t].tick);
    const uint64_t tick = meterNext ? meters[m].tick : tempos[t].tick;
    const QString text = meterNext ? QString::fromStdString(meters[m].meter.text())
                                   : QStringLiteral("\u2669=") + Bpm(tempos[t].usPerQuarter);
    (meterNext ? m : t)++;
    if (static_cast<double>(tick) < from) continue;
    // The merge yields ticks in order only if both lists are sorted by tick; the first change past
    // the area ends the loop.
    if (static_cast<double>(tick) > to) break;
    const int x = static_cast<int>(std::lround(xOfTick(static_cast<double>(tick))));
    // A change whose line would fall inside the previous label plus its margin is skipped
    // altogether, with no line or label.
    if (x < lastRight) continue;
    p.setPen(pal.color(QPalette::Text));
    p.drawLine(x, r.top() + 2, x, r.bottom() - 2);
    p.drawText(QRect(x + 3, r.top(), fm.horizontalAdvance(text) + 4, r.height()), Qt::AlignVCenter,
               text);
    // The next label must start at least 10 px after this label's start plus its text width.
    lastRight = x + fm.horizontalAdvance(text) + 10;
  }
  p.restore();
  p.setPen(pal.color(QPalette::Mid));
  p.drawLine(labelWidth_, r.bottom(), r.right(), r.bottom());
}

void TimelineView::paintParts(QPainter& p, const QRect& area) {
  const int header = tempoRect().bottom() + 1;
  const QRect rows(labelWidth_, header, viewport()->width() - labelWidth_,
                   viewport()->height() - header);
  const QRect dirty = rows.intersected(area);
  if (dirty.isEmpty()) return;
  const QPalette& pal = palette();
  const bool dark = SectionColors::IsDark(pal);
  // The buffer is filled in device pixels; for example, at a ratio of 2 a 300 px wide dirty area
  // needs 600 buffer columns.
  const qreal dpr = devicePixelRatioF();
  const int w = static_cast<int>(std::ceil(dirty.width() * dpr));
  const int rowPx = static_cast<int>(std::ceil(rowHeight_ * dpr));
  // The shared buffer only ever grows, so it is reused across paints and rows.
  if (rows_.width() < w || rows_.height() < rowPx)
    rows_ = QImage(std::max(w, rows_.width()), std::max(rowPx, rows_.height()),
                   QImage::Format_ARGB32_Premultiplied);
  // The first tick at the dirty area's left edge and the ticks per device pixel; ticksPerPixel()
  // counts logical pixels, so it is divided by the ratio.
  const prepwin::RowSpan span{tickAt(dirty.left()), ticksPerPixel() / dpr};
  // At 24 px a measure or more the rows show notes; below that, a per-measure summary.
  const bool notes = pxPerMeasure_ >= kNotesFromPxPerMeasure;
  p.save();
  p.setClipRect(dirty);
  for (std::size_t i = 0; i < sketch_->parts.size(); ++i) {
    const QRect r = partRect(static_cast<int>(i));
    if (r.bottom() < dirty.top() || r.top() > dirty.bottom()) continue;
    const prepwin::SketchPart& part = sketch_->parts[i];
    // Only the row's own part of the buffer is cleared and filled.
    const int pad = std::max(1, static_cast<int>(std::lround(3 * dpr)));
    // Zero is fully transparent in premultiplied ARGB, so the row shading shows wherever the
    // rasteriser sets nothing.
    for (int y = 0; y < rowPx; ++y)
      std::fill_n(reinterpret_cast<uint32_t*>(rows_.scanLine(y)), w, 0u);
    // The target starts pad scanlines down, with its stride in 32-bit pixels, and is 2·pad shorter
    // than the row, which leaves a margin above and below the notes.
    const prepwin::PixelRow row{reinterpret_cast<uint32_t*>(rows_.scanLine(pad)),
                                static_cast<int>(rows_.bytesPerLine() / 4), w, rowPx - 2 * pad};
    // The colour is premultiplied to match the buffer's format.
    const uint32_t color = qPremultiply(SectionColors::Notes(part.role, dark).rgba());
    if (notes)
      prepwin::RasterNotes(part, span, row, color);
    else
      prepwin::RasterSummary(summary_, i, part, grid_, span, row, color);
    // The target rect is in logical pixels and the source in device pixels, so on high-density
    // screens the buffer maps one to one.
    p.drawImage(QRectF(dirty.left(), r.top(), w / dpr, rowPx / dpr), rows_, QRectF(0, 0, w, rowPx));
  }
  p.restore();
}

void TimelineView::paintCursor(QPainter& p) {
  const QPalette& pal = palette();
  // The band covers the cursor's measure, from its bar line to the next one.
  const int x0 = xOfMeasure(cursor_), x1 = xOfMeasure(cursor_ + 1);
  QColor band = pal.color(QPalette::Highlight);
  // The band is stronger while the view has focus, with alpha 60 instead of 30.
  band.setAlpha(hasFocus() ? 60 : 30);
  // The left edge is clamped to the label column, and the width is kept non-negative when the
  // measure is scrolled under it.
  const QRect column(std::max(x0, labelWidth_), rulerRect().top(),
                     std::max(0, x1 - std::max(x0, labelWidth_)), viewport()->height());
  p.fillRect(column, band);
  if (hasFocus()) {
    QPen pen(pal.color(QPalette::Highlight), 2);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The focus frame sits in the lane and is cut off at the label column.
    p.drawRect(QRect(x0, laneRect().top() + 1, x1 - x0, laneRect().height() - 2)
                   .intersected(QRect(labelWidth_, 0, viewport()->width(), viewport()->height())));
  }
  // A negative playhead means none; setSong sets -1.
  if (playhead_ >= 0) {
    const int x = static_cast<int>(std::lround(xOfTick(static_cast<double>(playhead_))));
    if (x >= labelWidth_) {
      p.setPen(QPen(SectionColors::Playhead(SectionColors::IsDark(pal)), 2));
      p.drawLine(x, rulerRect().top(), x, viewport()->height());
    }
  }
}
