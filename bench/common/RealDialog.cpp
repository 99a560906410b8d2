/*
 * Drives the real Qt dialog for benchmarks. The constructor wires the dialog to the window and the
 * control as the application does, shows the window and counts paints of the event list's
 * viewport. load clicks Load, then runs the event loop until a new paint comes, and checks that
 * the top visible row matches the first event line.
 */
#include "bench/common/RealDialog.h"

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "bench/common/BenchRun.h"
#include "platform/qt/DialogWidget.h"
#include "platform/qt/QtPostToDialog.h"
#include "platform/x11/MouseClick.h"
#include "ui/ControlIds.h"

bool PaintCounter::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Paint) ++paints;
  return QObject::eventFilter(watched, e);
}

RealDialog::RealDialog(const std::string& path)
    : control_(MakeQuentaControl(MakeQtPoster())),
      clicker_(MakeLeftClicker()),
      dlg_(DialogContext{win_, *control_, state_, *control_, clicker_ ? *clicker_ : noClick_,
                         path}) {
  win_.setCommandHandler([this](int id) { return dlg_.OnCommand(id); });
  win_.setTimerHandler([this](int timerId) { dlg_.OnTimer(timerId); });
  dlg_.OnInitDialog();
  win_.widget().show();
  if (!QTest::qWaitForWindowExposed(&win_.widget())) std::fprintf(stderr, "window not shown\n");
  view_ = qobject_cast<QAbstractItemView*>(win_.control(ids::kEvents));
  // Paints are counted on the viewport, where the list's rows are drawn.
  view_->viewport()->installEventFilter(&paints_);
}

bool RealDialog::load(double& cpu, double& wall) {
  auto* button = qobject_cast<QPushButton*>(win_.control(ids::kLoad));
  const int before = paints_.paints;
  const double cpu0 = ProcessCpuSeconds();
  const double wall0 = WallSeconds();
  button->click();
  // WaitForMoreEvents blocks until an event comes, so the timer's ticks bring the loop back to
  // check the 30 s limit.
  QTimer guard;  // wakes the loop below if nothing else does
  guard.start(100);
  while (paints_.paints == before && WallSeconds() - wall0 < 30.0)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  cpu = ProcessCpuSeconds() - cpu0;
  wall = WallSeconds() - wall0;
  if (paints_.paints == before || state_.events.count() == 0) return false;
  // The item at pixel (1,1) is the topmost visible row.
  const QString top = view_->indexAt(QPoint(1, 1)).data().toString();
  const std::string_view first = state_.events.line(0);
  return top == QString::fromLatin1(first.data(), static_cast<qsizetype>(first.size()));
}

int RealDialog::lines() const {
  return win_.listCount(ids::kEvents);
}

std::string RealDialog::status() const {
  return win_.text(ids::kStatus);
}

std::vector<std::string> RealDialog::devices() const {
  std::vector<std::string> names;
  for (int i = 0; i < win_.listCount(ids::kDevices); ++i)
    names.push_back(win_.listText(ids::kDevices, i));
  return names;
}
