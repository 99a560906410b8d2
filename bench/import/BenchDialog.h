#pragma once

#include <string>

#include "bench/common/BenchDialogWindow.h"
#include "transport/CQuentactrl1.h"
#include "transport/LeftClicker.h"
#include "transport/MidiLongOut.h"
#include "ui/DialogContext.h"
#include "ui/ProgramState.h"

// A control that lists one device, and outputs that do nothing: all a Load
// command needs in a benchmark.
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

// Fresh program state on the one-device control and silent outputs: one
// Load of `path` as the command runs it, with no window to show it.
struct LoadDialog {
  explicit LoadDialog(const std::string& path) { ctx.songPath = path; }
  BenchDialogWindow win;
  OneDeviceControl ctl;
  ProgramState state;
  NoLongOut longOut;
  NoClicker clicker;
  DialogContext ctx{win, ctl, state, longOut, clicker};
};
