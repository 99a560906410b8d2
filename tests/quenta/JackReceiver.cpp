#include "tests/quenta/JackReceiver.h"

#include <jack/midiport.h>
#include <time.h>

#include <algorithm>

JackReceiver::~JackReceiver() {
  Stop();
}

bool JackReceiver::Start(const std::string& name) {
  jack_status_t status{};
  client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
  if (client_ == nullptr) return false;
  port_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  if (port_ == nullptr) return false;
  rate_ = jack_get_sample_rate(client_);
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const auto jackUs = static_cast<int64_t>(jack_get_time());
  offsetNs_ = jackUs * 1000 - (static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec);
  jack_set_process_callback(client_, &JackReceiver::Process, this);
  return jack_activate(client_) == 0;
}

void JackReceiver::Stop() {
  if (client_ == nullptr) return;
  jack_deactivate(client_);
  jack_client_close(client_);
  client_ = nullptr;
}

std::string JackReceiver::PortName() const {
  return jack_port_name(port_);
}

jack_nframes_t JackReceiver::SampleRate() const {
  return jack_get_sample_rate(client_);
}

std::vector<JackReceiver::Event> JackReceiver::Events() const {
  const std::size_t n = std::min(count_.load(std::memory_order_acquire), events_.size());
  return {events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(n)};
}

int JackReceiver::Process(jack_nframes_t nframes, void* self) {
  auto* r = static_cast<JackReceiver*>(self);
  const int64_t wakeNs = static_cast<int64_t>(jack_get_time()) * 1000 - r->offsetNs_;
  void* buffer = jack_port_get_buffer(r->port_, nframes);
  jack_nframes_t frameCount = 0;
  jack_time_t startUs = 0, nextUs = 0;
  float periodUs = 0;
  if (jack_get_cycle_times(r->client_, &frameCount, &startUs, &nextUs, &periodUs) != 0) {
    frameCount = jack_last_frame_time(r->client_);
    startUs = 0;
  }
  const int64_t estimateNs = static_cast<int64_t>(startUs) * 1000 - r->offsetNs_;
  const int64_t periodNs = int64_t{nframes} * 1'000'000'000 / r->rate_;
  const bool afterHiccup = r->lastWakeNs_ != 0 && (wakeNs - r->lastWakeNs_) * 2 > 3 * periodNs;
  r->lastWakeNs_ = wakeNs;
  const uint32_t n = jack_midi_get_event_count(buffer);
  std::size_t count = r->count_.load(std::memory_order_relaxed);
  for (uint32_t i = 0; i < n && count < r->events_.size(); ++i) {
    jack_midi_event_t ev;
    if (jack_midi_event_get(&ev, buffer, i) != 0) continue;
    Event& out = r->events_[count++];
    const int64_t offsetNs = int64_t{ev.time} * 1'000'000'000 / r->rate_;
    out.frame = frameCount + ev.time;
    out.afterHiccup = afterHiccup;
    out.monoNs = wakeNs + offsetNs;
    out.estimateNs = startUs != 0 ? estimateNs + offsetNs : 0;
    out.size = static_cast<uint32_t>(ev.size);
    std::copy_n(ev.buffer, std::min<std::size_t>(ev.size, out.bytes.size()), out.bytes.begin());
  }
  r->count_.store(count, std::memory_order_release);
  return 0;
}
