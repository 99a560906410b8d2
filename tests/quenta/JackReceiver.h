#pragma once

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/quenta/ReceivedCycles.h"

// A JACK client of the test's own with MIDI input ports: records every call
// of its process callback and each event the call finds. Storage is
// allocated up front; the callback only copies. What reached a port is read
// after the run as the union of each cycle's calls (ReceivedCycles.h), with
// counts of the cycles called twice and skipped, which a check prints beside
// its verdict.
class JackReceiver {
 public:
  using Event = ReceivedEvent;

  explicit JackReceiver(std::size_t capacity)
      : events_(capacity), calls_(std::max<std::size_t>(capacity, kMinCalls)) {}
  ~JackReceiver();
  // Opens client `name` with the given input ports (port 0 first); false
  // when no server answers.
  bool Start(const std::string& name, const std::vector<std::string>& ports = {"in"});
  void Stop();
  std::string PortName(uint32_t port = 0) const;
  jack_nframes_t SampleRate() const;
  // What reached `port` so far (only complete after Stop), and the counts of
  // its cycles.
  std::vector<Event> Events(uint32_t port = 0) const;
  std::vector<Event> Events(uint32_t port, CycleCounts& counts) const;
  // The calls and the events each saw, as recorded (the events of all
  // ports, in call order), for a closer look at a loss.
  void Raw(std::vector<ReceivedCall>& calls, std::vector<ReceivedEvent>& events) const;
  // The counts of port 0, as one line.
  std::string Report() const;
  // Events the calls have seen so far, on all ports, cheap to poll: a test
  // waiting for something to arrive reads Events() only when it grew.
  std::size_t RawEventCount() const { return eventCount_.load(std::memory_order_acquire); }
  // The events the calls saw from the `from`th on, as recorded (all ports):
  // a cheap look at what is new while the receiver runs.
  std::vector<Event> RawEventsFrom(std::size_t from) const;

 private:
  static constexpr std::size_t kMinCalls = 1 << 16;  // 5.8 minutes of 256-frame cycles
  static int Process(jack_nframes_t nframes, void* self);

  jack_client_t* client_ = nullptr;
  std::vector<jack_port_t*> ports_;
  std::vector<ReceivedEvent> events_;
  std::vector<ReceivedCall> calls_;
  // Published by the process thread after the records they count.
  std::atomic<std::size_t> eventCount_{0};
  std::atomic<std::size_t> callCount_{0};
  int64_t offsetNs_ = 0;  // JACK's clock minus CLOCK_MONOTONIC
  jack_nframes_t rate_ = 48000;
};
