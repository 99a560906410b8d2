/*
 * Keeps queued messages in memory instead of playing them: the SetMsg setters fill one staged
 * entry, QueueMsg appends a copy of it to schedule, and SendMsg only counts. OpenDev and CloseDev
 * empty the schedule, and the handle reads 1 only while open.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transport/CQuentactrl1.h"

// A control that keeps its schedule in memory the way a real one must:
// one compact record per queued message. It plays nothing.
class StoringQuenta : public CQuentactrl1 {
 public:
  struct Entry {
    int32_t timeMs;
    int32_t tag;
    // No setter writes pad, so it stays zero from staged_'s initializer.
    uint8_t status, data1, data2, pad;
  };

  void SetEventSink(QuentaEvents*) override {}
  int16_t GetDevIndex() const override { return devIndex_; }
  void SetDevIndex(int16_t index) override { devIndex_ = index; }
  std::string GetDevName() const override { return "Bench Device"; }
  int16_t GetDevCount() override { return 1; }
  int32_t GetDevHandle() const override { return open_ ? 1 : 0; }

  // The cast keeps only the low byte, so 0x190 is stored as 0x90.
  void SetMsgStatus(int16_t v) override { staged_.status = static_cast<uint8_t>(v); }
  void SetMsgData1(int16_t v) override { staged_.data1 = static_cast<uint8_t>(v); }
  void SetMsgData2(int16_t v) override { staged_.data2 = static_cast<uint8_t>(v); }
  void SetMsgTimeMs(int32_t v) override { staged_.timeMs = v; }
  void SetMsgTag(int32_t v) override { staged_.tag = v; }
  void SetTempoOfs(int16_t) override {}

  void OpenDev() override;
  void CloseDev() override;
  void Play() override {}
  void StopPlay() override {}
  // staged_ is not reset after queueing, so any field not set again carries over from the previous
  // message.
  void QueueMsg() override { schedule.push_back(staged_); }
  void SendMsg() override { ++sentCount; }

  std::vector<Entry> schedule;
  std::size_t sentCount = 0;

 private:
  Entry staged_{0, 0, 0, 0, 0, 0};
  int16_t devIndex_ = 0;
  bool open_ = false;
};
