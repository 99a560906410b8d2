#pragma once

#include <map>
#include <string>
#include <vector>

#include "ui/DialogWindow.h"

// An in-memory dialog: every control's text, enabled and check state, lists,
// focus and timer, starting as the template creates them.
class FakeDialogWindow : public DialogWindow {
 public:
  FakeDialogWindow();

  void setText(int id, const std::string& text) override { ctl(id).text = text; }
  std::string text(int id) const override;
  void setLimitText(int id, int chars) override { ctl(id).limit = chars; }
  void enable(int id, bool on) override { ctl(id).enabled = on; }
  bool isEnabled(int id) const override;
  void setFocus(int id) override { focus = id; }
  void setCheck(int id, bool checked) override { ctl(id).checked = checked; }
  bool isChecked(int id) const override;

  void listReset(int id) override;
  int listAddString(int id, const std::string& line) override;
  int listCount(int id) const override;
  std::string listText(int id, int index) const override;
  int listCurSel(int id) const override;
  void listSetCurSel(int id, int index) override { ctl(id).curSel = index; }
  void listSetSource(int id, const ListSource* source) override { ctl(id).source = source; }
  void setRedraw(int id, bool on) override { ctl(id).redraw = on; }

  void startTimer(int timerId, int periodMs) override;
  void killTimer(int timerId) override;

  // What a user does: type into an edit (bounded by its limit), click a
  // check box or radio button as the platform does before the command.
  void typeText(int id, const std::string& typed);
  void userClickCheck(int id) { ctl(id).checked = !ctl(id).checked; }
  void userClickRadio(int id) { ctl(id).checked = true; }

  bool redraw(int id) const;
  int limit(int id) const;

  int focus = 0;
  bool timerRunning = false;
  int timerPeriodMs = 0;
  int timerStarts = 0;

 private:
  struct Control {
    std::string text;
    bool enabled = true;
    bool checked = false;
    int limit = 0;
    bool redraw = true;
    std::vector<std::string> lines;
    int curSel = -1;
    const ListSource* source = nullptr;
  };
  Control& ctl(int id) { return controls_[id]; }
  const Control* find(int id) const;

  std::map<int, Control> controls_;
};
