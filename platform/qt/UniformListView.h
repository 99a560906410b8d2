#pragma once

#include <QElapsedTimer>
#include <QListView>
#include <QString>

// A list view whose rows all have one height, laid out by arithmetic: row r
// stands at (r - top row) x height. Filling, scrolling, selecting and painting
// touch only the rows on screen, so a model of a million rows costs what is
// visible. QListView's own layout keeps a position per row and walks every
// row on each reset; this view never calls it. It stays a QListView so that
// screen readers and test tools see the same list with readable rows.
//
// Scrolling is by whole rows: the vertical scroll bar's value is the top row.
// Typing a prefix finds the first row that starts with it by a binary search,
// as the rows are in ascending text order.
class UniformListView : public QListView {
 public:
  explicit UniformListView(QWidget* parent = nullptr);

  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& p) const override;
  void doItemsLayout() override;
  void keyboardSearch(const QString& search) override;

  int rowHeight() const { return rowHeight_; }

 protected:
  void scrollContentsBy(int dx, int dy) override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
  void paintEvent(QPaintEvent* e) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void updateGeometries() override;
  bool isIndexHidden(const QModelIndex& index) const override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  QSize viewportSizeHint() const override;

 private:
  int rows() const;
  int topRow() const;
  int visibleRows() const;  // whole rows that fit, at least 1
  // The row under viewport y, unclamped (may be < 0 or >= rows()).
  int rowAtY(int y) const;
  QModelIndex indexOfRow(int row) const;
  void notifyFocus(const QModelIndex& index);

  int rowHeight_ = 1;
  QString typed_;
  QElapsedTimer typedAt_;
};
