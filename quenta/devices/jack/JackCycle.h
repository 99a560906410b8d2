#pragma once

#include <cstddef>
#include <cstdint>

#include "quenta/devices/OutRings.h"
#include "quenta/devices/jack/FramePlacer.h"

// Where one cycle's messages go: the JACK port's buffer in the product, a
// recorder in tests. Offsets come in order, never decreasing.
class CycleSink {
 public:
  virtual ~CycleSink() = default;
  // Room for `size` bytes at frame `offset`; null when the buffer is full.
  virtual uint8_t* Reserve(uint32_t offset, std::size_t size) = 0;
};

// The JACK output's work in one process cycle, on the real-time thread: no
// allocation, no lock, no wait. Takes the messages due in this cycle from
// both rings in due order and writes each at its frame; one handed over too
// late for its frame goes at the first frame still free, in order. What
// belongs to a later cycle, or does not fit the buffer, stays in the rings.
// Returns how many messages it wrote.
std::size_t RunCycle(const CycleTime& cycle, const FramePlacer& placer, OutRings& rings,
                     CycleSink& sink);
