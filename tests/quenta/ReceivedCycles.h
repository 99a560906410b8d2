#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a JACK receiver's process callback saw, call by call, and what it
// makes of it. Under load jackd calls a client twice for some cycles, with
// the same frame counter, and the second call may find other events in the
// port's buffer than the first (the sender ran again in between). What
// reached the receiver in such a cycle is the union of its calls: the first
// call's events, then those of later calls that the first did not have, in
// the order seen. A cycle the receiver was never called in shows as the
// frame counter running on by more than one cycle: whatever was sent in it
// never reached the receiver. JACK-free, so that the rules are tested
// without a server.

// One process call.
struct ReceivedCall {
  uint32_t frameCount = 0;  // the server's frame counter at the cycle's first frame
  uint32_t frames = 0;      // frames in the cycle
  int64_t wakeNs = 0;       // CLOCK_MONOTONIC when the call woke
  // The server's estimate of the cycle's start (jack_get_cycle_times) on
  // the same clock; 0 when it gave none.
  int64_t estimateNs = 0;
};

// One event as a call saw it.
struct ReceivedEvent {
  std::size_t call = 0;  // index of the call that saw it
  uint32_t port = 0;     // which of the receiver's ports
  uint32_t offset = 0;   // frames from the cycle's first frame
  uint32_t size = 0;
  std::array<uint8_t, 16> bytes{};  // longer events are cut; size says so

  // Filled in by the union, from the call that saw it:
  uint32_t frame = 0;  // the server's frame counter at the event
  // When it sounds, on a wall-clock ruler that shares nothing with the
  // device: the call's wake-up plus the offset at the sample rate.
  int64_t monoNs = 0;
  // The same from the server's estimate; a dummy driver's is off by a stall
  // for seconds after it. 0 when there was none.
  int64_t estimateNs = 0;
  // Its cycle began more than one and a half periods after the one before:
  // the machine held the server up, and messages due meanwhile come late.
  bool afterHiccup = false;

  bool SameAs(const ReceivedEvent& o) const {
    return offset == o.offset && size == o.size && bytes == o.bytes;
  }
};

// Counts that say how far the record can be trusted.
struct CycleCounts {
  std::size_t cycles = 0;     // cycles the receiver was called in
  std::size_t doubled = 0;    // of those, called more than once
  std::size_t differing = 0;  // of those, a later call saw events the first did not
  std::size_t onlyLater = 0;  // events seen only in a later call (kept)
  std::size_t skipped = 0;    // cycles the receiver was not called in at all
  int64_t longestGapNs = 0;   // the longest wait from one cycle's first call to the next's

  // One line for a check's output.
  std::string Text() const;
};

// The events of `port` as they reached the receiver: per cycle the union of
// its calls, in order. `events` are in the order the calls saw them.
// `counts` gets the cycles' counts, the differing ones of this port.
std::vector<ReceivedEvent> UnionOfCalls(const std::vector<ReceivedCall>& calls,
                                        const std::vector<ReceivedEvent>& events, uint32_t port,
                                        uint32_t rate, CycleCounts& counts);
