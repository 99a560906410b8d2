#pragma once

#include <QAbstractItemView>
#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/BenchDialogWindow.h"
#include "platform/qt/QtDialogWindow.h"
#include "quenta/QuentaControl.h"
#include "transport/LeftClicker.h"
#include "ui/CVolbrenDlg.h"
#include "ui/ProgramState.h"

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject* watched, QEvent* e) override;
};

// The program as it starts (CVolbrenApp), on the song at `path`: the real Qt
// dialog window, the real scheduling control listing this machine's devices.
class RealDialog {
 public:
  explicit RealDialog(const std::string& path);

  bool ok() const { return control_ && view_; }
  // Presses Load and waits until the event list has painted after it; false
  // when no paint came within 30 s or the list does not show the song's
  // first line. `cpu` and `wall` receive the seconds it took.
  bool load(double& cpu, double& wall);

  int lines() const;
  std::string status() const;
  std::vector<std::string> devices() const;
  QuentaControl& control() { return *control_; }

 private:
  QtDialogWindow win_;
  ProgramState state_;
  std::unique_ptr<QuentaControl> control_;
  std::unique_ptr<LeftClicker> clicker_;
  NoClicker noClick_;
  CVolbrenDlg dlg_;
  QAbstractItemView* view_ = nullptr;
  PaintCounter paints_;
};
