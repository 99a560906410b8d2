/*
 * Shows a song sketch and an editable section plan along measures: pixel x maps to ticks through
 * pxPerMeasure_, the horizontal scroll value and the fixed label column, while the ruler, lane and
 * tempo bands stay fixed and only the part rows scroll vertically. setSong resets the view state
 * but keeps the old grid; setGrid then installs the bar grid that measure positions come from and
 * builds the summary the part rows draw when zoomed out. Mouse, keys and the section menu change
 * the plan through SetSection, Move and Remove, and each change that succeeds goes through
 * edited(), which repaints, emits planEdited and moves the cursor. Cursor moves and edits are also
 * reported to screen readers through announce().
 */
#include "prepare/window/TimelineView.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "prepare/SectionPlan.h"
#include "prepare/window/TimelineAccessible.h"
#include "prepare/window/model/LaneSections.h"
#include "prepare/window/model/SongGrid.h"

namespace {

constexpr double kMaxPxPerMeasure = 600;
constexpr double kFitAtMost = 40;  // the least zoom: the whole song, or this much a measure
constexpr int kGrabPixels = 5;     // a bar line this close to the pointer is under it

}  // namespace

TimelineView::TimelineView(QWidget* parent) : QAbstractScrollArea(parent) {
  // The accessibility factory is installed once per process, when the first view is constructed.
  static const bool factory = [] {
    QAccessible::installFactory(TimelineAccessibleFactory);
    return true;
  }();
  (void)factory;
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(tr("Timeline"));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Tracking delivers mouse moves without a pressed button, so the pointer can show a resize shape
  // over a section start.
  viewport()->setMouseTracking(true);
  // Qt does not clear the viewport before painting; paintEvent fills every dirty pixel itself.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  horizontalScrollBar()->setAccessibleName(tr("Scroll the timeline"));
  verticalScrollBar()->setAccessibleName(tr("Scroll the parts"));
  // Sets the band heights and label width from the font before any layout is computed.
  updateGeometry();
}

TimelineView::~TimelineView() = default;

void TimelineView::setSong(const prepwin::SongSketch* sketch, prepwin::PlanEdit* plan) {
  sketch_ = sketch;
  plan_ = plan;
  // grid_ is kept as it was; -1 marks the summary as stale until setGrid builds it for this song.
  summaryMeasures_ = -1;
  cursor_ = 1;
  playhead_ = -1;
  dragging_ = false;
  menuOnRelease_ = 0;
  // An open menu's actions hold measures of the previous plan, so it is closed.
  if (menu_) menu_->close();
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
  updateScrollBars();
  viewport()->update();
  announce();
}

void TimelineView::setGrid(const prep::BarGrid& grid) {
  grid_ = grid;
  summaryMeasures_ = -1;
  if (hasSong()) {
    // Builds the summary over the measures ShownMeasures gives for this grid, the sketch's end
    // tick and the plan's length; summaryMeasures_ records how many were built.
    summary_.Build(*sketch_, grid_, prepwin::ShownMeasures(grid_, sketch_->endTick, measures()));
    summaryMeasures_ = summary_.measures();
  }
  // The measure count may change with the grid, so the cursor is clamped into it again.
  cursor_ = std::clamp(cursor_, 1, measures());
  updateScrollBars();
  viewport()->update();
  announce();
}

void TimelineView::planChanged() {
  if (!hasSong()) return;
  if (QAccessible::isActive()) {
    // ObjectReorder tells assistive tools that the section children may have changed.
    QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
  }
  // The summary is rebuilt with the same grid only when the plan now runs past the measures it
  // covers.
  if (summaryMeasures_ < measures()) setGrid(grid_);
  cursor_ = std::clamp(cursor_, 1, measures());
  updateScrollBars();
  viewport()->update();
  announce();
}

int TimelineView::measures() const {
  // At least 1, even with no plan or an empty one, so clamps to [1, measures()] always have a
  // valid range.
  return plan_ ? std::max(1, plan_->measures()) : 1;
}

double TimelineView::ticksPerPixel() const {
  // For example, 1920 ticks a measure at 40 px a measure gives 48 ticks a pixel.
  return static_cast<double>(grid_.measureTicks) / pxPerMeasure_;
}

double TimelineView::leftTick() const {
  // The scroll value is in pixels at the current zoom, so zooming must recompute it; see
  // setPixelsPerMeasure.
  return horizontalScrollBar()->value() * ticksPerPixel();
}

double TimelineView::tickAt(int x) const {
  // For example, with labels 150 px wide, scroll 0 and 48 ticks a pixel, x = 250 maps to tick
  // 4800.
  return leftTick() + (x - labelWidth_) * ticksPerPixel();
}

double TimelineView::xOfTick(double tick) const {
  return labelWidth_ + (tick - leftTick()) / ticksPerPixel();
}

int TimelineView::xOfMeasure(int measure) const {
  return static_cast<int>(
      std::lround(xOfTick(static_cast<double>(prepwin::BarTick(grid_, measure)))));
}

int TimelineView::measureAt(int x) const {
  const double t = tickAt(x);
  // Positions left of tick 0 count as measure 1; the result is clamped into the plan's measures.
  const long long m = t < 0 ? 1 : grid_.MeasureOf(static_cast<uint64_t>(t));
  return static_cast<int>(std::clamp<long long>(m, 1, measures()));
}

int TimelineView::nearestBarLine(int x) const {
  return static_cast<int>(
      std::clamp<long long>(prepwin::NearestBar(grid_, tickAt(x)), 1, measures()));
}

int TimelineView::barLineNear(int x) const {
  const int m = nearestBarLine(x);
  // Returns 0 when no bar line is within kGrabPixels; callers read 0 as none, since measures start
  // at 1.
  return std::abs(xOfMeasure(m) - x) <= kGrabPixels ? m : 0;
}

int64_t TimelineView::endTick() const {
  // Content ends at the later of the bar line after the plan's last measure and the sketch's end
  // tick.
  const int64_t planEnd = prepwin::BarTick(grid_, measures() + 1);
  return std::max<int64_t>(planEnd, sketch_ ? static_cast<int64_t>(sketch_->endTick) : 0);
}

QRect TimelineView::rulerRect() const {
  return {0, 0, viewport()->width(), rulerHeight_};
}
QRect TimelineView::laneRect() const {
  return {0, rulerHeight_, viewport()->width(), laneHeight_};
}
QRect TimelineView::tempoRect() const {
  return {0, rulerHeight_ + laneHeight_, viewport()->width(), tempoHeight_};
}
QRect TimelineView::partRect(int part) const {
  // The header bands never scroll; only the rows are shifted up by the vertical scroll value.
  const int top =
      rulerHeight_ + laneHeight_ + tempoHeight_ + part * rowHeight_ - verticalScrollBar()->value();
  return {0, top, viewport()->width(), rowHeight_};
}

QRect TimelineView::blockRect(int index) const {
  // Returns an empty rect for an out-of-range index or when no song is open.
  if (!hasSong() || index < 0 || index >= static_cast<int>(plan_->entries().size())) return {};
  const int from = plan_->entries()[static_cast<std::size_t>(index)].measure;
  const int to = plan_->BlockEnd(index) + 1;
  const QRect lane = laneRect();
  const int x0 = std::max(xOfMeasure(from), labelWidth_);
  // Clamped to the visible span between the label column and the viewport's right edge; the
  // vertical insets match the boxes paintLane draws.
  const int x1 = std::min(xOfMeasure(to), viewport()->width());
  return {x0, lane.top() + 3, std::max(0, x1 - x0), lane.height() - 6};
}

void TimelineView::updateGeometry() {
  const QFontMetrics fm = fontMetrics();
  rulerHeight_ = fm.height() + 8;
  laneHeight_ = fm.height() * 2 + 4;
  tempoHeight_ = fm.height() + 6;
  // At least 26 px, or two lines of text; updateScrollBars may stretch rowHeight_ up to three
  // times this.
  minRowHeight_ = std::max(26, fm.height() * 2);
  rowHeight_ = minRowHeight_;
  // Wide enough for a long sample label plus 16 px, kept between 120 and 320 px.
  labelWidth_ = std::clamp(
      fm.horizontalAdvance(QStringLiteral("Ch 16 \u00b7 Electric Guitar (clean)")) + 16, 120, 320);
}

void TimelineView::updateScrollBars() {
  // The page is the width right of the label column, at least 1 px.
  const int page = std::max(1, viewport()->width() - labelWidth_);
  if (!hasSong()) {
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setRange(0, 0);
    return;
  }
  // The least zoom is whatever fits the whole song into the page, but never more than 40 px a
  // measure; for example, an 800 px page shows 100 measures at 8 px each, while 10 measures would
  // need 80 and get 40.
  const double minPx = std::min(kFitAtMost, page / (static_cast<double>(endTick()) /
                                                    static_cast<double>(grid_.measureTicks)));
  pxPerMeasure_ = std::clamp(pxPerMeasure_, minPx, kMaxPxPerMeasure);
  const double content = static_cast<double>(endTick()) / ticksPerPixel();
  // The horizontal range is the content width minus one page, so the last page ends at the song's
  // end.
  horizontalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(content)) - page));
  horizontalScrollBar()->setPageStep(page);
  // One arrow step scrolls about a measure.
  horizontalScrollBar()->setSingleStep(std::max(1, static_cast<int>(pxPerMeasure_)));
  const int header = rulerHeight_ + laneHeight_ + tempoHeight_;
  // A few parts share the height there is; many scroll.
  const int parts = std::max<int>(1, static_cast<int>(sketch_->parts.size()));
  // Rows share the height below the headers, each between the minimum and three times it.
  rowHeight_ =
      std::clamp((viewport()->height() - header) / parts, minRowHeight_, 3 * minRowHeight_);
  const int rows = parts * rowHeight_;
  const int vpage = std::max(1, viewport()->height() - header);
  verticalScrollBar()->setRange(0, std::max(0, rows - vpage));
  verticalScrollBar()->setPageStep(vpage);
  verticalScrollBar()->setSingleStep(rowHeight_);
}

void TimelineView::setPixelsPerMeasure(double px, int anchorX) {
  // Without an anchor right of the labels, the centre of the visible timeline is used.
  if (anchorX < labelWidth_) anchorX = labelWidth_ + (viewport()->width() - labelWidth_) / 2;
  const double anchorTick = tickAt(anchorX);
  pxPerMeasure_ = px;
  updateScrollBars();  // clamps the zoom
  // Picks the scroll value that puts anchorTick back at anchorX at the new zoom; with 24 ticks a
  // pixel, tick 4800 and an anchor 100 px right of the labels, the value is 200 − 100 = 100.
  const double value = anchorTick / ticksPerPixel() - (anchorX - labelWidth_);
  horizontalScrollBar()->setValue(static_cast<int>(std::lround(std::max(0.0, value))));
  viewport()->update();
}

void TimelineView::zoomBy(double factor) {
  // Keep the cursor where it is when it is in view.
  const int x = xOfMeasure(cursor_);
  // x = -1 makes setPixelsPerMeasure anchor at the centre.
  setPixelsPerMeasure(pxPerMeasure_ * factor, x >= labelWidth_ && x < viewport()->width() ? x : -1);
}

void TimelineView::fitSong() {
  // updateScrollBars raises this tiny zoom to the least allowed one, which is the whole song or 40
  // px a measure.
  setPixelsPerMeasure(0.0001);
  horizontalScrollBar()->setValue(0);
}

void TimelineView::setCursorMeasure(int measure) {
  measure = std::clamp(measure, 1, measures());
  // A move to the same measure does nothing, so no signal or announcement is sent; edited() relies
  // on this by setting the cursor to -1 first.
  if (measure == cursor_) return;
  cursor_ = measure;
  ensureVisible(measure);
  viewport()->update();
  emit cursorMoved(cursor_);
  announce();
}

void TimelineView::setPlayhead(int64_t tick) {
  if (tick == playhead_) return;
  const int64_t old = playhead_;
  playhead_ = tick;
  // The view follows the music: a playhead leaving it turns the page.
  if (tick >= 0 && !dragging_) {
    const int x = static_cast<int>(std::lround(xOfTick(static_cast<double>(tick))));
    // Turns the page when the playhead passes the label column or comes within 8 px of the right
    // edge.
    if (x < labelWidth_ || x > viewport()->width() - 8) {
      QScrollBar* bar = horizontalScrollBar();
      // Scrolls so the playhead sits an eighth of the page right of the label column.
      bar->setValue(bar->value() + x - labelWidth_ - (viewport()->width() - labelWidth_) / 8);
      // scrollContentsBy repaints the whole viewport.
      return;  // scrolled: all of it is drawn again
    }
  }
  // Only the strips under the old and the new line change.
  for (int64_t t : {old, tick}) {
    if (t < 0) continue;
    const int x = static_cast<int>(std::lround(xOfTick(static_cast<double>(t))));
    // A 5 px strip centred on the line covers the 2 px pen.
    viewport()->update(x - 2, 0, 5, viewport()->height());
  }
}

void TimelineView::ensureVisible(int measure) {
  const int page = viewport()->width() - labelWidth_;
  const int x0 = xOfMeasure(measure), x1 = xOfMeasure(measure + 1);
  QScrollBar* bar = horizontalScrollBar();
  // Scrolls so that the measure ends up a quarter page inside the visible span, from whichever
  // side it was off.
  if (x0 < labelWidth_)
    bar->setValue(bar->value() - (labelWidth_ - x0) - page / 4);
  else if (x1 > viewport()->width())
    bar->setValue(bar->value() + (x1 - viewport()->width()) + page / 4);
}

void TimelineView::edited(int cursor) {
  viewport()->update();
  if (QAccessible::isActive()) {
    QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
  }
  // planEdited is emitted before the cursor moves to the edited measure.
  emit planEdited();
  cursor_ = -1;  // said again even where it stays
  setCursorMeasure(cursor);
}

QString TimelineView::blockText(int index) const {
  if (!hasSong() || index < 0 || index >= static_cast<int>(plan_->entries().size())) return {};
  const prepwin::LaneEntry& e = plan_->entries()[static_cast<std::size_t>(index)];
  const prepwin::LaneSection* s = prepwin::SectionOfKey(e.key);
  // Sections known to the lane get their translated label; other keys use the plan's raw section
  // name.
  QString text = s ? tr(s->label.data()) : QString::fromUtf8(prep::SectionName(e.key).data());
  const int end = plan_->BlockEnd(index);
  // For example, a block covering measures 9 to 16 adds ", measures 9 to 16", and a one-measure
  // block adds ", measure 9".
  text += end > e.measure ? tr(", measures %1 to %2").arg(e.measure).arg(end)
                          : tr(", measure %1").arg(e.measure);
  if (!e.why.empty()) text += QStringLiteral(": ") + QString::fromStdString(e.why);
  if (!e.edit.empty()) text += QStringLiteral(" (") + QString::fromStdString(e.edit) + ')';
  return text;
}

QString TimelineView::cursorText() const {
  if (!hasSong()) return tr("No song is open");
  QString text = tr("Measure %1 of %2").arg(cursor_).arg(measures());
  const int block = plan_->BlockAt(cursor_);
  // A negative BlockAt means the cursor lies before the first section.
  if (block < 0) return text + tr(", before the first section");
  const bool starts = plan_->entries()[static_cast<std::size_t>(block)].measure == cursor_;
  return text + (starts ? tr(", starts ") : tr(", in ")) + blockText(block);
}

void TimelineView::announce() {
  // Nothing is sent while no assistive tool is active.
  if (!QAccessible::isActive()) return;
  QAccessibleValueChangeEvent value(this, cursor_);
  QAccessible::updateAccessibility(&value);
  QAccessibleEvent description(this, QAccessible::DescriptionChanged);
  QAccessible::updateAccessibility(&description);
}

void TimelineView::showSectionMenu(int measure, QPoint at, bool withPlay) {
  if (!hasSong()) return;
  if (menu_) menu_->close();
  auto* menu = new QMenu(this);
  // The menu deletes itself on close; the view keeps it in menu_ only so the next menu can close
  // it first.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setAccessibleName(tr("Section at measure %1").arg(measure));
  menu->setTitle(menu->accessibleName());
  // StartAt is non-negative only where a section starts at this measure, and only then is a key
  // checked and Delete offered.
  const int start = plan_->StartAt(measure);
  for (const prepwin::LaneSection& s : prepwin::LaneSections()) {
    // The text after the tab is only a hint; the letters themselves are handled in keyPressEvent.
    QAction* a = menu->addAction(tr(s.label.data()) + '\t' + QChar(s.letter));
    a->setCheckable(true);
    a->setChecked(start >= 0 && plan_->entries()[static_cast<std::size_t>(start)].key == s.key);
    const int key = s.key;
    // The measure and key are captured by value, and plan_ is checked again because the menu may
    // outlive a song change.
    connect(a, &QAction::triggered, this, [this, measure, key] {
      if (plan_ && plan_->SetSection(measure, key)) edited(measure);
    });
  }
  if (start >= 0) {
    menu->addSeparator();
    connect(menu->addAction(tr("Delete this section\tDel")), &QAction::triggered, this,
            [this, measure] {
              if (plan_ && plan_->Remove(measure)) edited(measure);
            });
  }
  if (withPlay) {
    menu->addSeparator();
    connect(menu->addAction(tr("Listen from measure %1\tSpace").arg(measure)), &QAction::triggered,
            this, [this, measure] { emit playRequested(measure); });
  }
  menu_ = menu;
  menu->popup(viewport()->mapToGlobal(at));
}

void TimelineView::mousePressEvent(QMouseEvent* event) {
  if (!hasSong() || event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  const QPoint p = event->position().toPoint();
  // Presses only act in the ruler and the lane, right of the labels.
  if (p.x() < labelWidth_ || p.y() >= tempoRect().top()) return;
  const int bar = barLineNear(p.x());
  // Three cases: a bar line in the lane where a section starts begins a drag, any other bar line
  // opens the menu on release, and elsewhere the cursor jumps to the measure under the pointer.
  if (bar > 0 && laneRect().contains(p) && plan_->StartAt(bar) >= 0) {
    dragging_ = true;
    dragFrom_ = dragTo_ = bar;
    setCursorMeasure(bar);
  } else if (bar > 0) {
    menuOnRelease_ = bar;
    setCursorMeasure(bar);
  } else {
    setCursorMeasure(measureAt(p.x()));
  }
  viewport()->update();
}

void TimelineView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (dragging_) {
    // MoveTarget decides where the dragged start may go for the nearest bar line; only a new
    // target causes a repaint.
    const int to = plan_->MoveTarget(dragFrom_, nearestBarLine(p.x()));
    if (to != dragTo_) {
      dragTo_ = to;
      viewport()->update();
    }
    return;
  }
  // A block's start can be grabbed: say so with the pointer.
  const bool grab = hasSong() && laneRect().contains(p) && p.x() >= labelWidth_ &&
                    barLineNear(p.x()) > 0 && plan_->StartAt(barLineNear(p.x())) >= 0;
  viewport()->setCursor(grab ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void TimelineView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !hasSong()) return;
  const QPoint p = event->position().toPoint();
  if (dragging_) {
    dragging_ = false;
    // A drag that did not move, or a move the plan refuses, is treated as a click on the start and
    // opens its menu.
    if (dragTo_ != dragFrom_ && plan_->Move(dragFrom_, dragTo_)) {
      edited(dragTo_);
    } else {
      viewport()->update();
      showSectionMenu(dragFrom_, QPoint(xOfMeasure(dragFrom_), laneRect().bottom()), false);
    }
    return;
  }
  if (menuOnRelease_ > 0) {
    const int m = menuOnRelease_;
    menuOnRelease_ = 0;
    // The menu opens only if the button is released near the same bar line it was pressed on.
    if (barLineNear(p.x()) == m)
      showSectionMenu(m, QPoint(xOfMeasure(m), laneRect().bottom()), false);
  }
}

void TimelineView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!hasSong() || event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  if (!laneRect().contains(p) || p.x() < labelWidth_) return;
  // A double click in the lane opens the menu for the start of the block under the pointer.
  const int block = plan_->BlockAt(measureAt(p.x()));
  if (block >= 0) {
    const int m = plan_->entries()[static_cast<std::size_t>(block)].measure;
    showSectionMenu(m, p, false);
  }
}

void TimelineView::contextMenuEvent(QContextMenuEvent* event) {
  if (!hasSong()) return;
  int m = cursor_;
  QPoint at(xOfMeasure(cursor_), laneRect().bottom());
  // From the keyboard the menu opens at the cursor; from the mouse it opens at the bar line near
  // the pointer, or at the measure under it, and moves the cursor there.
  if (event->reason() == QContextMenuEvent::Mouse) {
    if (event->pos().x() < labelWidth_) return;
    const int bar = barLineNear(event->pos().x());
    m = bar > 0 ? bar : measureAt(event->pos().x());
    at = event->pos();
    setCursorMeasure(m);
  }
  showSectionMenu(m, at, true);
}

void TimelineView::keyPressEvent(QKeyEvent* event) {
  if (!hasSong()) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  // The keypad flag is dropped so keypad keys behave like the main ones.
  const auto mods = event->modifiers() & ~Qt::KeypadModifier;
  const int visible =
      std::max(1, static_cast<int>((viewport()->width() - labelWidth_) / pxPerMeasure_) - 1);
  const auto step = [&](int by) {
    if (mods & Qt::ShiftModifier) {
      // Shift moves the start of the section under the cursor with it.
      if (plan_->StartAt(cursor_) >= 0) {
        const int to = plan_->MoveTarget(cursor_, cursor_ + by);
        if (to != cursor_ && plan_->Move(cursor_, to)) edited(to);
      }
      return;
    }
    if (mods & Qt::ControlModifier) {
      // To the start of the section before or after.
      int target = by < 0 ? 1 : measures();
      // With starts at 1, 9 and 17 and the cursor at 12, forward goes to 17 and back to 9; the
      // forward break assumes entries in ascending measure order.
      for (const prepwin::LaneEntry& e : plan_->entries())
        if (by > 0 && e.measure > cursor_) {
          target = e.measure;
          break;
        } else if (by < 0 && e.measure < cursor_) {
          target = e.measure;
        }
      setCursorMeasure(target);
      return;
    }
    setCursorMeasure(cursor_ + by);
  };
  switch (event->key()) {
    case Qt::Key_Left:
      step(-1);
      return;
    case Qt::Key_Right:
      step(1);
      return;
    case Qt::Key_PageUp:
      setCursorMeasure(cursor_ - visible);
      return;
    case Qt::Key_PageDown:
      setCursorMeasure(cursor_ + visible);
      return;
    case Qt::Key_Home:
      setCursorMeasure(1);
      return;
    case Qt::Key_End:
      setCursorMeasure(measures());
      return;
    case Qt::Key_Up:
    case Qt::Key_Down:
      verticalScrollBar()->triggerAction(event->key() == Qt::Key_Up
                                             ? QAbstractSlider::SliderSingleStepSub
                                             : QAbstractSlider::SliderSingleStepAdd);
      return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace: {
      // Deletes the section whose block contains the cursor, not only one starting there.
      const int block = plan_->BlockAt(cursor_);
      if (block >= 0) {
        const int m = plan_->entries()[static_cast<std::size_t>(block)].measure;
        if (plan_->Remove(m)) edited(cursor_);
      }
      return;
    }
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      zoomBy(1.25);
      return;
    case Qt::Key_Minus:
      zoomBy(0.8);
      return;
    case Qt::Key_0:
      fitSong();
      return;
    case Qt::Key_Space:
      emit playRequested(cursor_);
      return;
    case Qt::Key_Menu:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      showSectionMenu(cursor_, QPoint(xOfMeasure(cursor_), laneRect().bottom()), true);
      return;
    default:
      break;
  }
  // A single typed character with no modifier other than Shift may name a section letter, which
  // sets that section at the cursor.
  if ((mods & ~Qt::ShiftModifier) == 0 && event->text().size() == 1) {
    if (const prepwin::LaneSection* s = prepwin::SectionOfLetter(event->text()[0].toLatin1())) {
      if (plan_->SetSection(cursor_, s->key)) edited(cursor_);
      return;
    }
  }
  // Unhandled keys go to the scroll area.
  QAbstractScrollArea::keyPressEvent(event);
}

void TimelineView::wheelEvent(QWheelEvent* event) {
  if (!hasSong()) return;
  const QPoint delta = event->angleDelta();
  if (event->modifiers() & Qt::ControlModifier) {
    // Each 120-unit notch zooms by 1.25 around the pointer's x.
    setPixelsPerMeasure(pxPerMeasure_ * std::pow(1.25, delta.y() / 120.0),
                        static_cast<int>(event->position().x()));
  } else if (event->modifiers() & Qt::ShiftModifier) {
    // Shift scrolls one row per notch.
    verticalScrollBar()->setValue(verticalScrollBar()->value() - delta.y() * rowHeight_ / 120);
  } else {
    const int d = delta.x() != 0 ? delta.x() : delta.y();
    // Plain scrolling moves 2 px per delta unit, 240 px a notch.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - d * 2);
  }
  event->accept();
}

void TimelineView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollBars();
}

void TimelineView::scrollContentsBy(int, int) {
  // Every drawn position derives from the scroll values, so the whole viewport is redrawn instead
  // of shifted.
  viewport()->update();
}

void TimelineView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    // Band heights and the label width depend on the font, so they and the ranges are recomputed.
    updateGeometry();
    updateScrollBars();
  }
  if (event->type() == QEvent::PaletteChange) viewport()->update();
  QAbstractScrollArea::changeEvent(event);
}

void TimelineView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // The cursor band's strength and its focus frame depend on focus.
  viewport()->update();
}

void TimelineView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

QString TimelineView::tooltipAt(QPoint p) const {
  if (!hasSong()) return {};
  // Over the label column, the tooltip is the full label of the part row under the pointer.
  if (p.x() < labelWidth_) {
    for (std::size_t i = 0; i < sketch_->parts.size(); ++i)
      if (partRect(static_cast<int>(i)).contains(p))
        return QString::fromStdString(sketch_->parts[i].Label());
    return {};
  }
  if (laneRect().contains(p)) {
    const int block = plan_->BlockAt(measureAt(p.x()));
    // Counts only if the pointer is at or after the block's first bar line; otherwise it falls
    // through to the lead-in or empty-lane text.
    if (block >= 0 &&
        p.x() >= xOfMeasure(plan_->entries()[static_cast<std::size_t>(block)].measure))
      return blockText(block);
    if (p.x() < xOfMeasure(1)) return tr("The lead-in before measure 1: it takes no sections");
    return tr("No section yet: click a bar line to start one");
  }
  return {};
}

bool TimelineView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = tooltipAt(help->pos());
    if (text.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), text, viewport());
    // The event is consumed even when no tooltip is shown, so the scroll area does not handle it.
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}
