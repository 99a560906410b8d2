#pragma once

#include <QWidget>

// Where the scheduling control sits in the dialog. The control has nothing
// to show and lies over the right end of the status field, so the area
// draws nothing: it keeps its place and its accessible name, lets the
// controls below it show through and takes no mouse input.
class SchedulerArea : public QWidget {
 public:
  explicit SchedulerArea(QWidget* parent);
};
