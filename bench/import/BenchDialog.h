#pragma once

#include <map>
#include <string>
#include <vector>

#include "transport/CQuentactrl1.h"
#include "transport/LeftClicker.h"
#include "transport/MidiLongOut.h"
#include "ui/DialogWindow.h"

// The least a Load command needs in a benchmark: texts, enabled states and the
// device list, and a control that lists one device.
class LoadBenchWindow : public DialogWindow {
 public:
  void setText(int id, const std::string& t) override { texts_[id] = t; }
  std::string text(int id) const override {
    auto it = texts_.find(id);
    return it == texts_.end() ? std::string() : it->second;
  }
  void setLimitText(int, int) override {}
  void enable(int, bool) override {}
  bool isEnabled(int) const override { return true; }
  void setFocus(int) override {}
  void setCheck(int, bool) override {}
  bool isChecked(int) const override { return false; }
  void listReset(int) override { devices_.clear(); }
  int listAddString(int, const std::string& line) override {
    devices_.push_back(line);
    return static_cast<int>(devices_.size()) - 1;
  }
  int listCount(int) const override { return static_cast<int>(devices_.size()); }
  std::string listText(int, int i) const override {
    return devices_.at(static_cast<std::size_t>(i));
  }
  int listCurSel(int) const override { return sel_; }
  void listSetCurSel(int, int i) override { sel_ = i; }
  void listSetSource(int, const ListSource*) override {}
  void setRedraw(int, bool) override {}
  void startTimer(int, int) override {}
  void killTimer(int) override {}

 private:
  std::map<int, std::string> texts_;
  std::vector<std::string> devices_;
  int sel_ = -1;
};

class OneDeviceControl : public CQuentactrl1 {
 public:
  void SetEventSink(QuentaEvents*) override {}
  int16_t GetDevIndex() const override { return index_; }
  void SetDevIndex(int16_t i) override { index_ = i; }
  std::string GetDevName() const override { return "Bench Device"; }
  int16_t GetDevCount() override { return 1; }
  int32_t GetDevHandle() const override { return 0; }
  void SetMsgStatus(int16_t) override {}
  void SetMsgData1(int16_t) override {}
  void SetMsgData2(int16_t) override {}
  void SetMsgTimeMs(int32_t) override {}
  void SetMsgTag(int32_t) override {}
  void SetTempoOfs(int16_t) override {}
  void OpenDev() override {}
  void CloseDev() override {}
  void Play() override {}
  void StopPlay() override {}
  void QueueMsg() override {}
  void SendMsg() override {}

 private:
  int16_t index_ = 0;
};

class NoLongOut : public MidiLongOut {
 public:
  int PrepareHeader(int32_t, MidiHdr*) override { return 0; }
  int LongMsg(int32_t, MidiHdr*) override { return 0; }
  int UnprepareHeader(int32_t, MidiHdr*) override { return 0; }
};

class NoClicker : public LeftClicker {
 public:
  void ClickLeft() override {}
};
