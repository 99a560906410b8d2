#pragma once

#include <QButtonGroup>
#include <QRadioButton>

// A radio button that is a group of its own: a click always checks it (a
// checked one stays checked) and never touches its siblings; the dialog's
// handler unchecks the rest of the row. The group of one, not exclusive,
// keeps Qt from unchecking siblings while the button stays auto-exclusive,
// which is what makes screen readers call it a radio button.
class AutoRadioButton : public QRadioButton {
 public:
  AutoRadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent) {
    auto* own = new QButtonGroup(this);
    own->setExclusive(false);
    own->addButton(this);
  }

 protected:
  void nextCheckState() override { setChecked(true); }
};
