#include "platform/qt/SchedulerArea.h"

#include <QPainter>

SchedulerArea::SchedulerArea(const QString& name, QWidget* parent) : QWidget(parent), name_(name) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

void SchedulerArea::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  const QColor ink = palette().color(QPalette::Mid);
  p.setPen(QPen(ink, 1, Qt::DotLine));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  QFont small = font();
  small.setPointSizeF(small.pointSizeF() * 0.7);
  p.setFont(small);
  p.setPen(palette().color(QPalette::Dark));
  p.drawText(rect().adjusted(2, 0, -2, 0), Qt::AlignRight | Qt::AlignTop, name_);
}
