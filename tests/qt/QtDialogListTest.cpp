/*
 * Checks the window's two list controls. The device list is a QListWidget that keeps added lines
 * in order and clears its selection on reset. The event list is a QListView that reads lines from
 * a ListSource on demand, creating no widget for each line. Its row count is picked up when redraw
 * is turned back on, and lines added one by one are kept sorted.
 */
#include <gtest/gtest.h>

#include <QListView>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <cstdio>
#include <string>

#include "import/ListSource.h"
#include "platform/qt/DialogWidget.h"
#include "platform/qt/QtDialogWindow.h"
#include "ui/ControlIds.h"

namespace {

// Event lines made from their index, as many as asked, without storing them.
class NumberedLines : public ListSource {
 public:
  explicit NumberedLines(int n) : n_(n) {}
  void resize(int n) { n_ = n; }
  int count() const override { return n_; }
  // Every call writes into the one buffer, so a returned view holds only until the next call.
  // Index 5 gives "000005:3:060;100;01;".
  std::string_view line(int index) const override {
    std::snprintf(buf_, sizeof buf_, "%06d:3:060;100;01;", index);
    return buf_;
  }

 private:
  int n_;
  mutable char buf_[32]{};
};

// Each add returns the new line's index. Reading past the end gives an empty string, and a reset
// clears the selection to -1.
TEST(QtDialogLists, TheDeviceListKeepsLinesInTheOrderAdded) {
  QtDialogWindow win;
  EXPECT_NE(qobject_cast<QListWidget*>(win.control(ids::kDevices)), nullptr);
  EXPECT_EQ(win.listCount(ids::kDevices), 0);
  EXPECT_EQ(win.listCurSel(ids::kDevices), -1);
  EXPECT_EQ(win.listAddString(ids::kDevices, "Monitor"), 0);
  EXPECT_EQ(win.listAddString(ids::kDevices, "Midi Through:0"), 1);
  EXPECT_EQ(win.listAddString(ids::kDevices, "Arranger:0"), 2);
  EXPECT_EQ(win.listText(ids::kDevices, 1), "Midi Through:0");
  EXPECT_EQ(win.listText(ids::kDevices, 3), "");
  win.listSetCurSel(ids::kDevices, 2);
  EXPECT_EQ(win.listCurSel(ids::kDevices), 2);
  win.listReset(ids::kDevices);
  EXPECT_EQ(win.listCount(ids::kDevices), 0);
  EXPECT_EQ(win.listCurSel(ids::kDevices), -1);
}

TEST(QtDialogLists, TheEventListShowsAMillionLinesWithoutAWidgetPerLine) {
  QtDialogWindow win;
  auto* view = qobject_cast<QListView*>(win.control(ids::kEvents));
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(qobject_cast<QListWidget*>(view), nullptr);
  NumberedLines lines(0);
  win.listSetSource(ids::kEvents, &lines);
  win.widget().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&win.widget()));
  // Counted before the million lines arrive; the same count after scrolling shows that no widget
  // was made for any line.
  const int childrenBefore = static_cast<int>(view->findChildren<QObject*>().size());

  // As a load does it: redraw off, the lines change, redraw on.
  win.setRedraw(ids::kEvents, false);
  lines.resize(1'000'000);
  win.setRedraw(ids::kEvents, true);
  EXPECT_TRUE(view->updatesEnabled());
  EXPECT_EQ(view->model()->rowCount(), 1'000'000);
  EXPECT_EQ(win.listCount(ids::kEvents), 1'000'000);
  EXPECT_EQ(win.listText(ids::kEvents, 999'999), "999999:3:060;100;01;");
  EXPECT_EQ(view->model()->index(123'456, 0).data().toString(), "123456:3:060;100;01;");

  // Scrolling to the end shows the last line.
  view->scrollToBottom();
  QTest::qWait(10);
  const QRect viewport = view->viewport()->rect();
  EXPECT_TRUE(viewport.intersects(view->visualRect(view->model()->index(999'999, 0))));
  EXPECT_FALSE(viewport.intersects(view->visualRect(view->model()->index(0, 0))));
  EXPECT_EQ(static_cast<int>(view->findChildren<QObject*>().size()), childrenBefore);

  // Lines dropped behind the view's back are never read; the next redraw
  // shows the new count.
  lines.resize(10);
  // Row 500 is past the source's new count of 10, and the model returns no data for it, though its
  // own row count is not yet updated.
  EXPECT_FALSE(view->model()->index(500, 0).data().isValid());
  win.setRedraw(ids::kEvents, true);
  EXPECT_EQ(view->model()->rowCount(), 10);
}

// Each add returns where the line landed: "000100" goes before "000200" at 0, and "000300" goes to
// the end at 2.
TEST(QtDialogLists, ASortedListGivenLinesOneByOneKeepsThemInOrder) {
  QtDialogWindow win;
  EXPECT_EQ(win.listAddString(ids::kEvents, "000200:3:060;100;01;"), 0);
  EXPECT_EQ(win.listAddString(ids::kEvents, "000100:3:060;100;01;"), 0);
  EXPECT_EQ(win.listAddString(ids::kEvents, "000300:3:060;100;01;"), 2);
  EXPECT_EQ(win.listCount(ids::kEvents), 3);
  EXPECT_EQ(win.listText(ids::kEvents, 1), "000200:3:060;100;01;");
  win.listReset(ids::kEvents);
  EXPECT_EQ(win.listCount(ids::kEvents), 0);
}

}  // namespace
