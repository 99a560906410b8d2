#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "import/LoadAccepts.h"

namespace prep {

// Load's event lines hold six digits of tick: no event may come later.
constexpr uint32_t kMaxLineTick = load_accepts::kMaxLineTick;

// One event to write: its tick and its whole bytes (status included, no
// running status), at most 7 (a time signature).
struct OutEvent {
  uint32_t tick = 0;
  uint8_t size = 0;
  uint8_t bytes[7] = {};
};

inline OutEvent Out(uint32_t tick, std::initializer_list<uint8_t> bytes) {
  OutEvent e;
  e.tick = tick;
  for (uint8_t b : bytes) e.bytes[e.size++] = b;
  return e;
}

// Writes a format 1 file: each track's events must be in time order; every
// track ends with an end-of-track event after its last event.
std::vector<uint8_t> WriteFormat1(const std::vector<std::vector<OutEvent>>& tracks,
                                  uint16_t division);

}  // namespace prep
