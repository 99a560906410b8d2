#pragma once

#include <string>

#include "import/ListSource.h"

// What the dialog logic does to its controls. The Qt window and the
// in-memory fake of the tests both implement it; controls are named by id.
class DialogWindow {
 public:
  virtual ~DialogWindow() = default;

  // Edits, buttons and static texts.
  virtual void setText(int id, const std::string& text) = 0;
  virtual std::string text(int id) const = 0;
  virtual void setLimitText(int id, int chars) = 0;
  virtual void enable(int id, bool on) = 0;
  virtual bool isEnabled(int id) const = 0;
  virtual void setFocus(int id) = 0;
  virtual void setCheck(int id, bool checked) = 0;
  virtual bool isChecked(int id) const = 0;

  // Plain list boxes (the device list): lines added in order.
  virtual void listReset(int id) = 0;
  virtual int listAddString(int id, const std::string& line) = 0;
  virtual int listCount(int id) const = 0;
  virtual std::string listText(int id, int index) const = 0;
  virtual int listCurSel(int id) const = 0;  // -1 when none
  virtual void listSetCurSel(int id, int index) = 0;

  // A list box that shows a container of the program's own (the event list).
  // The list reads the source again when its redraw is turned back on.
  virtual void listSetSource(int id, const ListSource* source) = 0;
  virtual void setRedraw(int id, bool on) = 0;

  // Timer 1 of the count-in; ticks come back through CVolbrenDlg::OnTimer.
  virtual void startTimer(int timerId, int periodMs) = 0;
  virtual void killTimer(int timerId) = 0;
};
