#pragma once

#include <map>
#include <string>
#include <vector>

#include "transport/LeftClicker.h"
#include "transport/MidiLongOut.h"
#include "ui/DialogWindow.h"

// The least a dialog needs for a load and a Queue command in a benchmark:
// texts, enabled and check states, and the device list.
class BenchDialogWindow : public DialogWindow {
 public:
  void setText(int id, const std::string& text) override { texts_[id] = text; }
  std::string text(int id) const override;
  void setLimitText(int, int) override {}
  void enable(int id, bool on) override { enabled_[id] = on; }
  bool isEnabled(int id) const override;
  void setFocus(int) override {}
  void setCheck(int id, bool checked) override { checked_[id] = checked; }
  bool isChecked(int id) const override;

  void listReset(int) override { devices_.clear(); }
  int listAddString(int, const std::string& line) override;
  int listCount(int) const override { return static_cast<int>(devices_.size()); }
  std::string listText(int, int index) const override;
  int listCurSel(int) const override { return curSel_; }
  void listSetCurSel(int, int index) override { curSel_ = index; }
  void listSetSource(int, const ListSource*) override {}
  void setRedraw(int, bool) override {}
  void startTimer(int, int) override {}
  void killTimer(int) override {}

 private:
  std::map<int, std::string> texts_;
  std::map<int, bool> enabled_;
  std::map<int, bool> checked_;
  std::vector<std::string> devices_;
  int curSel_ = -1;
};

// Outputs that do nothing: a benchmark times commands, not devices.
class NoLongOut : public MidiLongOut {
 public:
  int PrepareHeader(int32_t, MidiHdr*) override { return midiout::kNoError; }
  int LongMsg(int32_t, MidiHdr*) override { return midiout::kNoError; }
  int UnprepareHeader(int32_t, MidiHdr*) override { return midiout::kNoError; }
};

class NoClicker : public LeftClicker {
 public:
  void ClickLeft() override {}
};
