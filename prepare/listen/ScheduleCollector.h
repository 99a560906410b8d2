#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transport/CQuentactrl1.h"

namespace prep {

// One message as the compiler staged it.
struct CompiledMsg {
  int16_t status = 0;
  int16_t data1 = 0;
  int16_t data2 = 0;
  int32_t timeMs = 0;
  int32_t tag = 0;
};

// Stands in for the scheduling control while the Queue command's compiler
// runs: keeps what it queues and what it sends at once, in order, and plays
// nothing. The preview takes its part of the schedule from here before any
// of it reaches the real control.
class ScheduleCollector : public CQuentactrl1 {
 public:
  void SetEventSink(QuentaEvents*) override {}
  int16_t GetDevIndex() const override { return 0; }
  void SetDevIndex(int16_t) override {}
  std::string GetDevName() const override { return {}; }
  int16_t GetDevCount() override { return 0; }
  int32_t GetDevHandle() const override { return 0; }

  void SetMsgStatus(int16_t v) override { staged_.status = v; }
  void SetMsgData1(int16_t v) override { staged_.data1 = v; }
  void SetMsgData2(int16_t v) override { staged_.data2 = v; }
  void SetMsgTimeMs(int32_t v) override { staged_.timeMs = v; }
  void SetMsgTag(int32_t v) override { staged_.tag = v; }
  void SetTempoOfs(int16_t) override {}

  void OpenDev() override {}
  void CloseDev() override {}
  void Play() override {}
  void StopPlay() override {}
  void QueueMsg() override { queued.push_back(staged_); }
  void SendMsg() override { sent.push_back(staged_); }

  std::vector<CompiledMsg> queued;  // the schedule, in the order queued
  std::vector<CompiledMsg> sent;    // sent at once (the keyboard's set-up)

 private:
  CompiledMsg staged_;
};

}  // namespace prep
