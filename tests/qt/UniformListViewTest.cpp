#include <gtest/gtest.h>

#include <QAbstractListModel>
#include <QAccessible>
#include <QScrollBar>
#include <QTest>
#include <cstdio>

#include "platform/qt/UniformListView.h"

namespace {

// Rows "NNNNNNN" from their number, as many as asked; counts every index the
// view asks for, the unit of work of a walk over the rows.
class CountingModel : public QAbstractListModel {
 public:
  explicit CountingModel(int rows) : rows_(rows) {}
  void resetTo(int rows) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : rows_;
  }
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override {
    ++indexCalls;
    return QAbstractListModel::index(row, column, parent);
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    char text[16];
    std::snprintf(text, sizeof text, "%07d", index.row());
    return QString::fromLatin1(text);
  }
  mutable long indexCalls = 0;

 private:
  int rows_;
};

struct ShownList : ::testing::Test {
  CountingModel model{0};
  UniformListView view;
  void SetUp() override {
    view.setModel(&model);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.resize(200, 160);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
  int visibleRows() const { return view.viewport()->height() / view.rowHeight(); }
  QPoint centreOfVisibleRow(int k) const {
    return {20, k * view.rowHeight() + view.rowHeight() / 2};
  }
};

// Filling with a million rows, scrolling to the end, clicking and moving with
// the keys ask for the rows on screen only, never for every row.
TEST_F(ShownList, AMillionRowsCostWhatIsVisible) {
  model.indexCalls = 0;
  model.resetTo(1'000'000);
  QTest::qWait(20);
  view.scrollToBottom();
  QTest::qWait(20);
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centreOfVisibleRow(2));
  QTest::keyClick(&view, Qt::Key_PageUp);
  QTest::keyClick(&view, Qt::Key_Home);
  QTest::keyClick(&view, Qt::Key_End);
  QTest::qWait(20);
  EXPECT_LT(model.indexCalls, 20'000);
  EXPECT_EQ(view.currentIndex().row(), 999'999);
  const QRect viewport = view.viewport()->rect();
  EXPECT_TRUE(viewport.intersects(view.visualRect(model.index(999'999, 0))));
  EXPECT_FALSE(viewport.intersects(view.visualRect(model.index(0, 0))));
  EXPECT_EQ(view.indexAt(QPoint(1, 1)).row(), view.verticalScrollBar()->value());
}

// The mouse picks the row under it; the keys move the current row and keep it
// on screen.
TEST_F(ShownList, ClicksAndKeysSelectTheRowTheyPoint) {
  model.resetTo(1000);
  QTest::qWait(10);
  ASSERT_GT(visibleRows(), 3);
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centreOfVisibleRow(3));
  EXPECT_EQ(view.currentIndex().row(), 3);
  EXPECT_EQ(view.selectionModel()->selectedRows().value(0).row(), 3);

  struct Step {
    Qt::Key key;
    int row;
  };
  const int page = visibleRows() - 1;
  for (const Step& s : {Step{Qt::Key_Down, 4}, Step{Qt::Key_Up, 3},
                        Step{Qt::Key_PageDown, 3 + page}, Step{Qt::Key_End, 999},
                        Step{Qt::Key_Down, 999}, Step{Qt::Key_Home, 0}, Step{Qt::Key_Up, 0}}) {
    QTest::keyClick(&view, s.key);
    EXPECT_EQ(view.currentIndex().row(), s.row) << s.key;
    EXPECT_TRUE(view.viewport()->rect().contains(view.visualRect(view.currentIndex()))) << s.key;
  }
  // Below the last row there is nothing to select.
  model.resetTo(2);
  QTest::qWait(10);
  EXPECT_FALSE(view.indexAt(centreOfVisibleRow(5)).isValid());
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centreOfVisibleRow(5));
  EXPECT_TRUE(view.selectionModel()->selectedRows().isEmpty());
}

// Typing goes to the first row that starts with what was typed.
TEST_F(ShownList, TypingFindsTheFirstRowWithThePrefix) {
  model.resetTo(1'000'000);
  QTest::qWait(10);
  model.indexCalls = 0;
  QTest::keyClicks(&view, "05");
  EXPECT_EQ(view.currentIndex().row(), 500'000);
  EXPECT_TRUE(view.viewport()->rect().intersects(view.visualRect(view.currentIndex())));
  EXPECT_LT(model.indexCalls, 1'000);
  QTest::keyClicks(&view, "x");  // no row starts so: the current row stays
  EXPECT_EQ(view.currentIndex().row(), 500'000);
}

// Screen readers and test tools see a list whose children are the rows.
TEST_F(ShownList, RowsAreReadableAsAccessibleChildren) {
  model.resetTo(3);
  view.setAccessibleName("Events");
  QTest::qWait(10);
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role(), QAccessible::List);
  EXPECT_EQ(list->text(QAccessible::Name), "Events");
  ASSERT_EQ(list->childCount(), 3);
  QAccessibleInterface* row = list->child(1);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->text(QAccessible::Name), "0000001");
  EXPECT_EQ(row->rect().height(), view.rowHeight());
  const QPoint inRow2 = view.viewport()->mapToGlobal(centreOfVisibleRow(2));
  QAccessibleInterface* hit = list->childAt(inRow2.x(), inRow2.y());
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->text(QAccessible::Name), "0000002");
}

}  // namespace
