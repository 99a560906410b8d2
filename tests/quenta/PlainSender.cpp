/*
 * Implements the plain sender's JACK side: Start opens a client without starting a server, fixes
 * the latency at a period plus 1 ms and connects one MIDI port, and each process callback writes
 * the in-memory song from index next_ on.
 */
#include "tests/quenta/PlainSender.h"

#include <jack/midiport.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/quenta/Placement.h"

namespace {
constexpr int64_t kMs = 1'000'000;
}  // namespace

PlainSender::~PlainSender() {
  if (client_ != nullptr) {
    jack_deactivate(client_);
    jack_client_close(client_);
  }
}

bool PlainSender::Start(const std::string& name, const std::string& dest) {
  client_ = jack_client_open(name.c_str(), JackNoStartServer, nullptr);
  if (client_ == nullptr) return false;
  port_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  rate_ = jack_get_sample_rate(client_);
  latencyNs_ = int64_t{jack_get_buffer_size(client_)} * 1'000'000'000 / rate_ + kMs;
  jack_set_process_callback(client_, &PlainSender::Process, this);
  return port_ != nullptr && jack_activate(client_) == 0 &&
         jack_connect(client_, jack_port_name(port_), dest.c_str()) == 0;
}

int PlainSender::Process(jack_nframes_t nframes, void* self) {
  auto* s = static_cast<PlainSender*>(self);
  const int64_t wake = MonotonicNs();
  void* buffer = jack_port_get_buffer(s->port_, nframes);
  jack_midi_clear_buffer(buffer);
  const int64_t start = s->startNs_.load(std::memory_order_acquire);
  // Until Play stores a start time, each callback only clears the buffer.
  if (start == 0) return 0;
  std::size_t next = s->next_.load(std::memory_order_relaxed);
  int64_t last = 0;
  while (next < s->song_.size()) {
    const Msg& m = s->song_[next];
    const double ns = static_cast<double>(start + m.timeMs * kMs + s->latencyNs_ - wake);
    // Frame = (due + latency − wake-up) × rate; e.g. at 48000 Hz with a 6 ms latency, a message
    // due 1 ms before the wake-up lands at frame 240, and clamping to the last offset sends a late
    // one to frame 0 or after its predecessor.
    const int64_t offset = std::max<int64_t>(last, std::llround(ns * s->rate_ * 1e-9));
    // A message past this period's end waits for a later callback; next_ keeps its place.
    if (offset >= nframes) break;
    uint8_t* dst = jack_midi_event_reserve(buffer, static_cast<jack_nframes_t>(offset), m.size);
    if (dst == nullptr) break;
    std::memcpy(dst, m.bytes.data(), m.size);
    last = offset;
    ++next;
  }
  s->next_.store(next, std::memory_order_release);
  return 0;
}
