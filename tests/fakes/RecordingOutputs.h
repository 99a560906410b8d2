#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "transport/LeftClicker.h"
#include "transport/MidiLongOut.h"

class RecordingClicker : public LeftClicker {
 public:
  void ClickLeft() override { ++clicks; }
  int clicks = 0;
};

// Long-message output that records each message it is handed and marks it
// done at once, unless told to fail or to hold the header.
class RecordingLongOut : public MidiLongOut {
 public:
  int PrepareHeader(int32_t handle, MidiHdr* hdr) override;
  int LongMsg(int32_t handle, MidiHdr* hdr) override;
  int UnprepareHeader(int32_t handle, MidiHdr* hdr) override;

  std::vector<std::vector<uint8_t>> sent;
  std::vector<int32_t> handles;
  int prepares = 0, unprepares = 0;
  int failPrepare = 0;     // returned by PrepareHeader when non-zero
  int failLongMsg = 0;     // returned by LongMsg when non-zero
  bool neverDone = false;  // the device keeps the header (a stuck device)
};
