/*
 * Presents TimelineView to assistive technology as a slider. Its value is the cursor measure, from
 * 1 to measureCount(). It has one list-item child per block of the plan. The factory builds the
 * interface only for objects whose class name is "TimelineView". The children ask the view for
 * their text and position at each query, so a child keeps its place and its answers follow
 * whatever block stands there now.
 */
#include "prepare/window/TimelineAccessible.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPointer>
#include <vector>

#include "prepare/window/TimelineView.h"

namespace {

class BlockAccessible : public QAccessibleInterface {
 public:
  BlockAccessible(TimelineView* view, int index) : view_(view), index_(index) {}

  // The QPointer becomes null once the view is destroyed. An index at or past the current block
  // count, for example after the plan shrank, also makes the child invalid, so it gives empty text
  // and an empty rect.
  bool isValid() const override { return view_ && index_ < Count(view_); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    const QString all = view_->blockText(index_);
    // The name is the text before the first ": " of the block's description. If there is no ": ",
    // it is the whole text.
    if (t == QAccessible::Name) return all.section(QLatin1String(": "), 0, 0);
    if (t == QAccessible::Description) return all;
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    // blockRect is in viewport coordinates. Only the top-left corner is mapped to the screen, and
    // the size is kept.
    const QRect r = view_->blockRect(index_);
    return QRect(view_->viewport()->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    // A block laid out with no width is reported as invisible, just like an invalid one.
    s.invisible = !isValid() || view_->blockRect(index_).width() <= 0;
    return s;
  }

  static int Count(const TimelineView* view) {
    return view && view->hasSong() ? view->blockCount() : 0;
  }

 private:
  QPointer<TimelineView> view_;
  int index_;
};

class TimelineAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit TimelineAccessible(TimelineView* view)
      : QAccessibleWidget(view, QAccessible::Slider), view_(view) {}
  ~TimelineAccessible() override {
    for (QAccessible::Id id : blocks_) QAccessible::deleteAccessibleInterface(id);
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Description:
        return view_->cursorText();
      case QAccessible::Value:
        // The value is the cursor text up to its first comma, and empty when no song is loaded.
        return view_->hasSong() ? view_->cursorText().section(QLatin1Char(','), 0, 0) : QString();
      default:
        return QAccessibleWidget::text(t);
    }
  }

  int childCount() const override { return BlockAccessible::Count(view_); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    // One interface per place in the plan, kept for as long as the view:
    // each says what stands at its place now.
    while (static_cast<int>(blocks_.size()) <= index)
      blocks_.push_back(QAccessible::registerAccessibleInterface(
          new BlockAccessible(view_, static_cast<int>(blocks_.size()))));
    // blocks_ only grows. Ids for places past a shrunken plan stay registered but report invalid
    // until the count grows again. They are deleted only in the destructor.
    return QAccessible::accessibleInterface(blocks_[static_cast<std::size_t>(index)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // Only places below the current count are searched, so a stale child past the end gives -1.
    for (std::size_t i = 0; i < blocks_.size() && static_cast<int>(i) < childCount(); ++i)
      if (QAccessible::accessibleInterface(blocks_[i]) == child) return static_cast<int>(i);
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < childCount(); ++i)
      if (child(i)->rect().contains(x, y)) return child(i);
    return nullptr;
  }

  QVariant currentValue() const override { return view_->cursorMeasure(); }
  // toInt() turns a value that is not a number into 0. The view's setCursorMeasure receives it as
  // given.
  void setCurrentValue(const QVariant& value) override { view_->setCursorMeasure(value.toInt()); }
  QVariant maximumValue() const override { return view_->measureCount(); }
  QVariant minimumValue() const override { return 1; }
  QVariant minimumStepSize() const override { return 1; }

 private:
  TimelineView* view_;
  mutable std::vector<QAccessible::Id> blocks_;
};

}  // namespace

QAccessibleInterface* TimelineAccessibleFactory(const QString& className, QObject* object) {
  // The isWidgetType check guards the static_cast.
  if (className == QLatin1String("TimelineView") && object && object->isWidgetType())
    return new TimelineAccessible(static_cast<TimelineView*>(object));
  return nullptr;
}
