#pragma once

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// A plain JACK MIDI sender of the tests' own, for telling the server's
// losses from the program's: one client, one port, the messages in memory,
// each written at frame (due + latency - the callback's wake-up) x rate, the
// buffer cleared every callback, no other rule. Its latency is Volbren's (a
// period and 1 ms). A message found late goes at the first frame still free.
class PlainSender {
 public:
  struct Msg {
    int32_t timeMs = 0;  // after the start
    uint8_t size = 0;
    std::array<uint8_t, 16> bytes{};
  };

  explicit PlainSender(std::vector<Msg> song) : song_(std::move(song)) {}
  ~PlainSender();
  // Opens client `name` and connects its port to `dest`.
  bool Start(const std::string& name, const std::string& dest);
  // Plays the song from `startNs` (CLOCK_MONOTONIC); any thread.
  void Play(int64_t startNs) { startNs_.store(startNs, std::memory_order_release); }
  int64_t LatencyNs() const { return latencyNs_; }
  // Messages written so far.
  std::size_t Written() const { return next_.load(std::memory_order_acquire); }

 private:
  static int Process(jack_nframes_t nframes, void* self);

  const std::vector<Msg> song_;
  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  jack_nframes_t rate_ = 48000;
  int64_t latencyNs_ = 0;
  std::atomic<int64_t> startNs_{0};
  std::atomic<std::size_t> next_{0};  // written by the process thread only
};
