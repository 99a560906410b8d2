#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <cstdint>

#include "prepare/BarGrid.h"
#include "prepare/window/model/MeasureSummary.h"
#include "prepare/window/model/PlanEdit.h"
#include "prepare/window/model/SongSketch.h"

// The song at a glance with the plan over it: measures across (numbered on
// the song's bar grid, the lead-in before measure 1 shown as such), the plan
// lane of coloured sections, the tempo and meter changes, and one row per
// part. It draws only what is in view: each part's measures at coarse zoom,
// its notes at fine zoom.
//
// The performer edits the plan here with the mouse (click a bar line to
// start a section, drag a section's start, a menu on each measure) or the
// keyboard (arrows move the cursor by measure, letters set sections). The
// view edits the PlanEdit it is given and says so with planEdited().
class TimelineView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TimelineView(QWidget* parent = nullptr);
  ~TimelineView() override;

  // The song shown and its plan, or none (nullptr). The view keeps the
  // pointers; the owner keeps both alive and calls setGrid() with the grid
  // they are numbered on.
  void setSong(const prepwin::SongSketch* sketch, prepwin::PlanEdit* plan);
  void setGrid(const prep::BarGrid& grid);
  // The plan changed elsewhere (its text, undo): draw it again.
  void planChanged();
  bool hasSong() const { return sketch_ != nullptr && plan_ != nullptr; }
  const prep::BarGrid& grid() const { return grid_; }

  // The measure the keyboard works on: 1 to the plan's measures.
  int cursorMeasure() const { return cursor_; }
  void setCursorMeasure(int measure);
  // The tick Listen plays now, or -1.
  void setPlayhead(int64_t tick);
  int64_t playhead() const { return playhead_; }

  // Zoom as pixels a measure, kept between the whole song in view and a few
  // hundred; `anchorX` (viewport) stays over the same tick.
  double pixelsPerMeasure() const { return pxPerMeasure_; }
  void setPixelsPerMeasure(double px, int anchorX = -1);
  void zoomBy(double factor);
  void fitSong();

  // Where things are, in viewport coordinates.
  int timelineLeft() const { return labelWidth_; }
  double xOfTick(double tick) const;
  int xOfMeasure(int measure) const;  // its bar line
  QRect rulerRect() const;
  QRect laneRect() const;
  QRect tempoRect() const;
  QRect partRect(int part) const;
  QRect blockRect(int index) const;  // a block of the plan lane
  // The measure whose bar line is nearest to `x`, 1 to the plan's measures.
  int nearestBarLine(int x) const;

  int measureCount() const { return measures(); }
  int blockCount() const { return hasSong() ? static_cast<int>(plan_->entries().size()) : 0; }

  // The menu of sections for a measure, while it is open (for tests).
  QMenu* sectionMenu() const { return menu_.data(); }
  // What the cursor stands on, in words, as a screen reader says it.
  QString cursorText() const;
  QString blockText(int index) const;

 signals:
  void planEdited();
  void cursorMoved(int measure);
  void playRequested(int measure);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  int measures() const;
  double ticksPerPixel() const;
  double leftTick() const;
  double tickAt(int x) const;
  int measureAt(int x) const;
  int64_t endTick() const;
  // The measure whose bar line lies within a few pixels of `x`, or 0.
  int barLineNear(int x) const;
  void updateGeometry();
  void updateScrollBars();
  void ensureVisible(int measure);
  void edited(int cursor);
  void showSectionMenu(int measure, QPoint at, bool withPlay);
  void announce();
  QString tooltipAt(QPoint p) const;

  void paintRuler(QPainter& p, const QRect& area);
  void paintLane(QPainter& p, const QRect& area);
  void paintTempo(QPainter& p, const QRect& area);
  void paintRowBackgrounds(QPainter& p, const QRect& area);
  void paintParts(QPainter& p, const QRect& area);
  void paintBarLines(QPainter& p, const QRect& area, int from, int to);
  void paintCursor(QPainter& p);

  const prepwin::SongSketch* sketch_ = nullptr;
  prepwin::PlanEdit* plan_ = nullptr;
  prep::BarGrid grid_;
  prepwin::MeasureSummary summary_;
  int summaryMeasures_ = -1;

  int cursor_ = 1;
  int64_t playhead_ = -1;
  double pxPerMeasure_ = 40;
  int labelWidth_ = 160;
  int rulerHeight_ = 22, laneHeight_ = 30, tempoHeight_ = 18, rowHeight_ = 30, minRowHeight_ = 30;

  // A block's start being dragged: from where, and where it would go.
  int dragFrom_ = 0, dragTo_ = 0;
  bool dragging_ = false;
  int menuOnRelease_ = 0;  // a bar line clicked: its menu opens on release
  QPointer<QMenu> menu_;
  QImage rows_;  // the part rows' pixels, kept between frames
};
