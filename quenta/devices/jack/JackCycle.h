#pragma once

#include <cstddef>
#include <cstdint>

#include "quenta/devices/OutRings.h"
#include "quenta/devices/jack/CycleClock.h"
#include "quenta/devices/jack/FramePlacer.h"

// Where one cycle's messages go: the JACK port's buffer in the product, a
// recorder in tests. Offsets come in order, never decreasing.
class CycleSink {
 public:
  virtual ~CycleSink() = default;
  // Room for `size` bytes at frame `offset`; null when the buffer is full.
  virtual uint8_t* Reserve(uint32_t offset, std::size_t size) = 0;
  // Empties the buffer of what an earlier cycle left there.
  virtual void Clear() = 0;
};

// The JACK output's work in one process cycle, on the real-time thread: no
// allocation, no lock, no wait. Takes the messages due in this cycle from
// both rings in due order and writes each at its frame; one handed over too
// late for its frame goes at the first frame still free, in order. What
// belongs to a later cycle, or does not fit the buffer, stays in the rings.
// Returns how many messages it wrote.
std::size_t RunCycle(const CycleTime& cycle, const FramePlacer& placer, OutRings& rings,
                     CycleSink& sink);

// One process callback of the JACK output: when its cycle began, then what
// it writes. An ordinary cycle clears the buffer and writes what is due, and
// tells the clock when it placed messages on its start. The callbacks of a
// gap write nothing: after it the server runs its late cycles back to back,
// and then jackd in its default (asynchronous) mode starts ours again while
// the receiver still reads what we wrote, and PipeWire leaves the receiver
// out of some of them, so whatever is written there is lost; the backlog
// goes out whole, in order, in the first cycle at the driver's pace. A
// second callback for the same cycle keeps the buffer as the first left it,
// which the receiver may not have read yet. Returns how many messages it
// wrote.
std::size_t RunCallback(const CycleReading& reading, CycleClock& clock, const FramePlacer& placer,
                        OutRings& rings, CycleSink& sink);
