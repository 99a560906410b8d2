#pragma once

#include <array>
#include <cstdint>

#include "transport/MidiLongOut.h"

// Playing state that outlives one command.
struct TransportState {
  int32_t PlayDevNo = -1;    // device-list row the last Queue command used
  int32_t OutDevHandle = 0;  // long-message handle of the open device, 0 for none
  int32_t CountIn = 0;
  int16_t PrevSection = -1;  // Yamaha section switched on last, -1 for none
};

// The two section-control messages and the one header they go out through.
struct SectionControl {
  std::array<uint8_t, 7> SecOnMsg{0xF0, 0x43, 0x7E, 0x00, 0x10, 0x7F, 0xF7};
  std::array<uint8_t, 7> SecOffMsg{0xF0, 0x43, 0x7E, 0x00, 0x10, 0x00, 0xF7};
  MidiHdr SysExHdr;
  // The handle SysExHdr is prepared on, 0 while it is unprepared. A header
  // whose device did not finish in time stays prepared until a later send
  // finds it released.
  int32_t SysExHdrHandle = 0;
};
