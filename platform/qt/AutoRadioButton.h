#pragma once

#include <QRadioButton>

// A radio button that is a group of its own: a click always checks it (a
// checked one stays checked) and never touches its siblings; the dialog's
// handler unchecks the rest of the row.
class AutoRadioButton : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

 protected:
  void nextCheckState() override { setChecked(true); }
};
