#pragma once

#include <QWidget>

// Where the scheduling control sits in the dialog. The control has nothing
// to show, so the area is a thin frame with the control's name; it lets the
// controls below it show through and takes no mouse input.
class SchedulerArea : public QWidget {
 public:
  SchedulerArea(const QString& name, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
};
