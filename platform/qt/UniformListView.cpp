#include "platform/qt/UniformListView.h"

#include <QAccessible>
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

UniformListView::UniformListView(QWidget* parent) : QListView(parent) {
  setUniformItemSizes(true);
  setVerticalScrollMode(ScrollPerItem);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int UniformListView::rows() const {
  return model() ? model()->rowCount(rootIndex()) : 0;
}

int UniformListView::topRow() const {
  return verticalScrollBar()->value();
}

int UniformListView::visibleRows() const {
  return std::max(1, viewport()->height() / rowHeight_);
}

int UniformListView::rowAtY(int y) const {
  // Floor division, so that a point above the first row is not row 0.
  const int r = y >= 0 ? y / rowHeight_ : (y - rowHeight_ + 1) / rowHeight_;
  return topRow() + r;
}

QModelIndex UniformListView::indexOfRow(int row) const {
  if (!model() || row < 0 || row >= rows()) return {};
  return model()->index(row, modelColumn(), rootIndex());
}

void UniformListView::doItemsLayout() {
  // The one row asked for its size stands for all of them.
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QModelIndex first = indexOfRow(0);
  const int h = first.isValid() ? itemDelegate()->sizeHint(option, first).height() : 0;
  rowHeight_ = std::max(1, h > 0 ? h + 2 * spacing() : fontMetrics().height());
  QAbstractItemView::doItemsLayout();  // geometries and a repaint, no per-row layout
}

void UniformListView::updateGeometries() {
  const int visible = visibleRows();
  QScrollBar* bar = verticalScrollBar();
  bar->setSingleStep(1);
  bar->setPageStep(visible);
  bar->setRange(0, std::max(0, rows() - visible));
  horizontalScrollBar()->setRange(0, 0);
  QAbstractItemView::updateGeometries();
}

QRect UniformListView::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn())
    return {};
  return {0, (index.row() - topRow()) * rowHeight_, viewport()->width(), rowHeight_};
}

QModelIndex UniformListView::indexAt(const QPoint& p) const {
  if (p.x() < 0 || p.x() >= viewport()->width()) return {};
  return indexOfRow(rowAtY(p.y()));
}

void UniformListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid()) return;
  const int row = index.row();
  const int visible = visibleRows();
  int top = topRow();
  switch (hint) {
    case EnsureVisible:
      if (row < top) {
        top = row;
      } else if (row >= top + visible) {
        top = row - visible + 1;
      }
      break;
    case PositionAtTop:
      top = row;
      break;
    case PositionAtBottom:
      top = row - visible + 1;
      break;
    case PositionAtCenter:
      top = row - visible / 2;
      break;
  }
  verticalScrollBar()->setValue(top);  // the bar clamps it to its range
}

void UniformListView::scrollContentsBy(int dx, int dy) {
  // The bar counts rows; the viewport moves by pixels.
  QAbstractItemView::scrollContentsBy(dx, dy * rowHeight_);
}

int UniformListView::horizontalOffset() const {
  return 0;
}

int UniformListView::verticalOffset() const {
  return topRow() * rowHeight_;
}

bool UniformListView::isIndexHidden(const QModelIndex&) const {
  return false;
}

QSize UniformListView::viewportSizeHint() const {
  return QAbstractItemView::viewportSizeHint();
}

QModelIndex UniformListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
  const int n = rows();
  if (n == 0) return {};
  const QModelIndex current = currentIndex();
  const int row = current.isValid() ? current.row() : -1;
  const int page = std::max(1, visibleRows() - 1);
  int to = row;
  switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
      to = row - 1;
      break;
    case MoveDown:
    case MoveNext:
      to = row + 1;
      break;
    case MovePageUp:
      to = row - page;
      break;
    case MovePageDown:
      to = row + page;
      break;
    case MoveHome:
      to = 0;
      break;
    case MoveEnd:
      to = n - 1;
      break;
    case MoveLeft:
    case MoveRight:
      break;
  }
  return indexOfRow(std::clamp(to, 0, n - 1));
}

void UniformListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  if (!selectionModel()) return;
  const QRect r = rect.normalized();
  const int n = rows();
  const int first = std::max(0, rowAtY(r.top()));
  const int last = std::min(n - 1, rowAtY(r.bottom()));
  if (n == 0 || first > last || r.right() < 0 || r.left() >= viewport()->width()) {
    selectionModel()->select(QItemSelection(), command);
    return;
  }
  selectionModel()->select(QItemSelection(indexOfRow(first), indexOfRow(last)), command);
}

QRegion UniformListView::visualRegionForSelection(const QItemSelection& selection) const {
  QRegion region;
  const int top = topRow();
  const int bottom = top + visibleRows();  // one partly shown row below the whole ones
  for (const QItemSelectionRange& range : selection) {
    if (range.parent() != rootIndex()) continue;
    const int first = std::max(range.top(), top);
    const int last = std::min(range.bottom(), bottom);
    if (first > last) continue;
    region +=
        QRect(0, (first - top) * rowHeight_, viewport()->width(), (last - first + 1) * rowHeight_);
  }
  return region;
}

void UniformListView::paintEvent(QPaintEvent* e) {
  if (!model()) return;
  QPainter painter(viewport());
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QStyle::State base = option.state;
  const bool focus = (hasFocus() || viewport()->hasFocus()) && currentIndex().isValid();
  const QModelIndex current = currentIndex();
  const QItemSelectionModel* selections = selectionModel();
  const QRect area = e->rect();
  const int first = std::max(0, rowAtY(area.top()));
  const int last = std::min(rows() - 1, rowAtY(area.bottom()));
  for (int row = first; row <= last; ++row) {
    const QModelIndex index = indexOfRow(row);
    option.rect = visualRect(index);
    option.state = base;
    if (selections && selections->isSelected(index)) option.state |= QStyle::State_Selected;
    if (focus && index == current) option.state |= QStyle::State_HasFocus;
    option.palette.setCurrentColorGroup((base & QStyle::State_Enabled) ? QPalette::Normal
                                                                       : QPalette::Disabled);
    itemDelegate()->paint(&painter, option, index);
  }
}

void UniformListView::keyboardSearch(const QString& search) {
  const int n = rows();
  if (n == 0 || search.isEmpty()) return;
  if (!typedAt_.isValid() || typedAt_.elapsed() > QApplication::keyboardInputInterval())
    typed_.clear();
  typedAt_.start();
  typed_ += search;
  auto textOf = [this](int row) { return indexOfRow(row).data(Qt::DisplayRole).toString(); };
  // The first row not below the prefix, found in log2(rows) reads.
  auto find = [&](const QString& prefix) {
    int lo = 0, hi = n;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (textOf(mid) < prefix) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo < n && textOf(lo).startsWith(prefix) ? lo : -1;
  };
  int row = find(typed_);
  if (row < 0 && typed_ != search) {
    typed_ = search;
    row = find(typed_);
  }
  if (row < 0) return;
  const QModelIndex index = indexOfRow(row);
  setCurrentIndex(index);
  scrollTo(index);
}

void UniformListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                  const QList<int>& roles) {
  QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void UniformListView::rowsInserted(const QModelIndex& parent, int start, int end) {
  QAbstractItemView::rowsInserted(parent, start, end);
  scheduleDelayedItemsLayout();
}

void UniformListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
  QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
  scheduleDelayedItemsLayout();
}

void UniformListView::notifyFocus(const QModelIndex& index) {
#if QT_CONFIG(accessibility)
  // A list's accessible children are its rows, in row order.
  if (QAccessible::isActive() && index.isValid()) {
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(index.row());
    QAccessible::updateAccessibility(&event);
  }
#else
  Q_UNUSED(index);
#endif
}

void UniformListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  notifyFocus(current);
  QAbstractItemView::currentChanged(current, previous);
}

void UniformListView::selectionChanged(const QItemSelection& selected,
                                       const QItemSelection& deselected) {
#if QT_CONFIG(accessibility)
  if (QAccessible::isActive()) {
    for (const auto& [ranges, type] : {std::pair{&selected, QAccessible::SelectionAdd},
                                       std::pair{&deselected, QAccessible::SelectionRemove}}) {
      if (ranges->isEmpty()) continue;
      QAccessibleEvent event(this, type);
      event.setChild(ranges->first().top());
      QAccessible::updateAccessibility(&event);
    }
  }
#endif
  QAbstractItemView::selectionChanged(selected, deselected);
}
