#pragma once

#include <cstdint>

#include "transport/CQuentactrl1.h"

// One MIDI message as it is staged in the control's Msg* properties.
struct StagedMsg {
  int16_t status = 0;
  int16_t data1 = 0;
  int16_t data2 = 0;
};

// Queue S, D1, D2 at T, tag G: stages every property, then appends it to
// the schedule.
inline void QueueAt(CQuentactrl1& ctl, StagedMsg m, int32_t timeMs, int32_t tag) {
  ctl.SetMsgStatus(m.status);
  ctl.SetMsgData1(m.data1);
  ctl.SetMsgData2(m.data2);
  ctl.SetMsgTimeMs(timeMs);
  ctl.SetMsgTag(tag);
  ctl.QueueMsg();
}

// Send S, D1, D2 now, outside the schedule.
inline void SendNow(CQuentactrl1& ctl, StagedMsg m) {
  ctl.SetMsgStatus(m.status);
  ctl.SetMsgData1(m.data1);
  ctl.SetMsgData2(m.data2);
  ctl.SendMsg();
}
