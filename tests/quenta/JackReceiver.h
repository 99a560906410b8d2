#pragma once

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// A JACK client of the test's own with one MIDI input port: records each
// received event with its absolute frame. Storage is allocated up front; the
// process callback only copies.
class JackReceiver {
 public:
  struct Event {
    jack_nframes_t frame = 0;
    // When it sounds, on a wall-clock ruler that shares nothing with the
    // device: the receiver's wake-up in its cycle (JACK's clock, read first
    // thing in the callback) plus the event's offset at the sample rate, as
    // CLOCK_MONOTONIC nanoseconds.
    int64_t monoNs = 0;
    // The same from the server's estimate of the cycle's start
    // (jack_get_cycle_times), for comparison; a dummy driver's is off by a
    // stall for seconds after it.
    int64_t estimateNs = 0;
    // Its callback woke more than one and a half periods after the one
    // before: the machine held the server up, and messages due meanwhile
    // come late.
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
  int64_t lastWakeNs_ = 0;  // the process thread's
  int64_t offsetNs_ = 0;    // JACK's clock minus CLOCK_MONOTONIC
  jack_nframes_t rate_ = 48000;
};
