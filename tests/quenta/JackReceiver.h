#pragma once

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "quenta/devices/jack/CycleClock.h"

// A JACK client of the test's own with one MIDI input port: records each
// received event with its absolute frame. Storage is allocated up front; the
// process callback only copies.
class JackReceiver {
 public:
  struct Event {
    jack_nframes_t frame = 0;
    // When it sounds (its cycle's start plus its offset at the sample rate),
    // as CLOCK_MONOTONIC nanoseconds. The cycle's start is the server's
    // estimate where that is plausible; elsewhere (a dummy driver's estimate
    // is off for seconds after a stall) the server's clock carried on over
    // the driver's period grid, from the receiver's own wake-ups (CycleClock).
    int64_t monoNs = 0;
    bool serverClock = true;  // monoNs is from the server's estimate
    // Its cycle began more than one and a half periods after the one before:
    // the machine held the server up, and messages due meanwhile come late.
    bool afterHiccup = false;
    uint32_t size = 0;
    std::array<uint8_t, 16> bytes{};  // longer events are cut; size says so
  };

  explicit JackReceiver(std::size_t capacity) : events_(capacity) {}
  ~JackReceiver();
  // Opens client `name` with port "in"; false when no server answers.
  bool Start(const std::string& name);
  void Stop();
  std::string PortName() const;
  jack_nframes_t SampleRate() const;
  // Events received so far (only complete after Stop).
  std::vector<Event> Events() const;

 private:
  static int Process(jack_nframes_t nframes, void* self);

  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  std::vector<Event> events_;
  std::atomic<std::size_t> count_{0};
  int64_t lastBeganNs_ = 0;  // the process thread's
  CycleClock clock_;         // the process thread's, as the device has one
  int64_t offsetNs_ = 0;     // JACK's clock minus CLOCK_MONOTONIC
  jack_nframes_t rate_ = 48000;
};
