#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transport/CQuentactrl1.h"

// A scheduling control that plays nothing: it keeps every queued and sent
// message and a log of the calls made on it, and fires events on request.
class RecordingQuenta : public CQuentactrl1 {
 public:
  struct Msg {
    int16_t status, data1, data2;
    int32_t timeMs, tag;
    bool operator==(const Msg&) const = default;
  };

  void SetEventSink(QuentaEvents* sink) override { sink_ = sink; }

  int16_t GetDevIndex() const override { return devIndex_; }
  void SetDevIndex(int16_t index) override;
  std::string GetDevName() const override;
  int16_t GetDevCount() override;
  int32_t GetDevHandle() const override { return open_ ? handle : 0; }

  void SetMsgStatus(int16_t v) override { staged_.status = v; }
  void SetMsgData1(int16_t v) override { staged_.data1 = v; }
  void SetMsgData2(int16_t v) override { staged_.data2 = v; }
  void SetMsgTimeMs(int32_t v) override { staged_.timeMs = v; }
  void SetMsgTag(int32_t v) override { staged_.tag = v; }
  void SetTempoOfs(int16_t percent) override;

  void OpenDev() override;
  void CloseDev() override;
  void Play() override;
  void StopPlay() override;
  void QueueMsg() override { queued.push_back(staged_); }
  void SendMsg() override;

  // Fire the control's events as the player would.
  void FireTag(int32_t tag);
  void FirePlayEnd();
  void FireError(int16_t code, std::string text);

  std::vector<std::string> devices{"Test Device"};
  int32_t handle = 77;  // what DevHandle reads while a device is open

  std::vector<Msg> queued;  // the schedule
  std::vector<Msg> sent;    // SendMsg, with the staged time and tag as they stood
  std::vector<std::string> calls;
  std::vector<int16_t> tempoOfs;
  bool open_ = false;
  bool playing = false;
  int16_t devIndex_ = 0;

 private:
  Msg staged_{0, 0, 0, 0, 0};
  QuentaEvents* sink_ = nullptr;
};
