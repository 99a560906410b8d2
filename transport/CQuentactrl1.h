#pragma once

#include <cstdint>
#include <string>

// Receives the scheduling control's events, always on the dialog's thread.
class QuentaEvents {
 public:
  virtual ~QuentaEvents() = default;
  // A SetTempoOfs called from inside this handler starts the new tempo at
  // the played tag's own due time, not at the moment of the call.
  virtual void OnTagPlayed(int32_t& tag) = 0;
  virtual void OnPlayEnd() = 0;
  virtual void OnError(int16_t& code, std::string& text) = 0;
};

// The scheduling control as the system uses it: a message is staged in the
// Msg* properties, then queued into the schedule or sent at once. Properties
// keep their last value between messages.
class CQuentactrl1 {
 public:
  virtual ~CQuentactrl1() = default;

  virtual void SetEventSink(QuentaEvents* sink) = 0;

  virtual int16_t GetDevIndex() const = 0;
  virtual void SetDevIndex(int16_t index) = 0;
  virtual std::string GetDevName() const = 0;
  virtual int16_t GetDevCount() = 0;         // takes a fresh device listing
  virtual int32_t GetDevHandle() const = 0;  // 0 when no device is open

  virtual void SetMsgStatus(int16_t status) = 0;
  virtual void SetMsgData1(int16_t data1) = 0;
  virtual void SetMsgData2(int16_t data2) = 0;
  virtual void SetMsgTimeMs(int32_t timeMs) = 0;
  virtual void SetMsgTag(int32_t tag) = 0;
  // The tempo offset in percent of the first tempo. Outside a handler it
  // applies from now; inside OnTagPlayed it applies from the played tag's
  // due time, so a late handler does not shift the rest of the schedule.
  virtual void SetTempoOfs(int16_t percent) = 0;

  virtual void OpenDev() = 0;
  virtual void CloseDev() = 0;
  virtual void Play() = 0;
  virtual void StopPlay() = 0;
  virtual void QueueMsg() = 0;
  virtual void SendMsg() = 0;
};
