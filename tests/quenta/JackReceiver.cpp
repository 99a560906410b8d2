/*
 * Implements the receiver. Start opens a client, registers MIDI input ports, samples the offset
 * between JACK's clock and CLOCK_MONOTONIC, and activates Process as the callback. Process runs on
 * JACK's thread and fills the preallocated calls_ and events_ slots, then publishes both counts
 * with release stores. Readers load those counts with acquire and copy only published records, and
 * Events merges them into one port's messages through UnionOfCalls.
 */
#include "tests/quenta/JackReceiver.h"

#include <jack/midiport.h>
#include <time.h>

#include <algorithm>

JackReceiver::~JackReceiver() {
  Stop();
}

bool JackReceiver::Start(const std::string& name, const std::vector<std::string>& ports) {
  jack_status_t status{};
  client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
  if (client_ == nullptr) return false;
  for (const std::string& port : ports) {
    ports_.push_back(
        jack_port_register(client_, port.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0));
    // On failure the client stays open until Stop or the destructor closes it.
    if (ports_.back() == nullptr) return false;
  }
  rate_ = jack_get_sample_rate(client_);
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const auto jackUs = static_cast<int64_t>(jack_get_time());
  // The offset is sampled once; subtracting it turns JACK microsecond times into monotonic
  // nanoseconds that compare with the tests' own clock readings.
  offsetNs_ = jackUs * 1000 - (static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec);
  jack_set_process_callback(client_, &JackReceiver::Process, this);
  return jack_activate(client_) == 0;
}

void JackReceiver::Stop() {
  // The null check makes a second Stop (explicit, then from the destructor) do nothing.
  if (client_ == nullptr) return;
  jack_deactivate(client_);
  jack_client_close(client_);
  client_ = nullptr;
}

std::string JackReceiver::PortName(uint32_t port) const {
  return jack_port_name(ports_.at(port));
}

jack_nframes_t JackReceiver::SampleRate() const {
  return jack_get_sample_rate(client_);
}

void JackReceiver::Raw(std::vector<ReceivedCall>& calls, std::vector<ReceivedEvent>& events) const {
  const std::size_t c = std::min(callCount_.load(std::memory_order_acquire), calls_.size());
  const std::size_t e = std::min(eventCount_.load(std::memory_order_acquire), events_.size());
  calls.assign(calls_.begin(), calls_.begin() + static_cast<std::ptrdiff_t>(c));
  events.assign(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(e));
  // Only the events of published calls: the callback may be in the next one.
  while (!events.empty() && events.back().call >= c) events.pop_back();
}

std::vector<JackReceiver::Event> JackReceiver::RawEventsFrom(std::size_t from) const {
  const std::size_t e = std::min(eventCount_.load(std::memory_order_acquire), events_.size());
  if (from >= e) return {};
  return {events_.begin() + static_cast<std::ptrdiff_t>(from),
          events_.begin() + static_cast<std::ptrdiff_t>(e)};
}

std::vector<JackReceiver::Event> JackReceiver::Events(uint32_t port, CycleCounts& counts) const {
  std::vector<ReceivedCall> calls;
  std::vector<ReceivedEvent> events;
  Raw(calls, events);
  return UnionOfCalls(calls, events, port, rate_, counts);
}

std::vector<JackReceiver::Event> JackReceiver::Events(uint32_t port) const {
  CycleCounts counts;
  return Events(port, counts);
}

std::string JackReceiver::Report() const {
  CycleCounts counts;
  (void)Events(0, counts);
  return counts.Text();
}

int JackReceiver::Process(jack_nframes_t nframes, void* self) {
  auto* r = static_cast<JackReceiver*>(self);
  const int64_t wakeNs = static_cast<int64_t>(jack_get_time()) * 1000 - r->offsetNs_;
  const std::size_t call = r->callCount_.load(std::memory_order_relaxed);
  // Once calls_ is full, neither calls nor events are recorded any more.
  if (call >= r->calls_.size()) return 0;  // full: the record ends here
  jack_nframes_t frameCount = 0;
  jack_time_t startUs = 0, nextUs = 0;
  float periodUs = 0;
  // Without cycle times the last frame time is kept, and a start of 0 records that no cycle start
  // is known.
  if (jack_get_cycle_times(r->client_, &frameCount, &startUs, &nextUs, &periodUs) != 0) {
    frameCount = jack_last_frame_time(r->client_);
    startUs = 0;
  }
  r->calls_[call] = {frameCount, nframes, wakeNs,
                     startUs != 0 ? static_cast<int64_t>(startUs) * 1000 - r->offsetNs_ : 0};
  std::size_t count = r->eventCount_.load(std::memory_order_relaxed);
  for (uint32_t port = 0; port < r->ports_.size(); ++port) {
    void* buffer = jack_port_get_buffer(r->ports_[port], nframes);
    const uint32_t n = jack_midi_get_event_count(buffer);
    // Events past the capacity of events_ are dropped, yet the call is still counted.
    for (uint32_t i = 0; i < n && count < r->events_.size(); ++i) {
      jack_midi_event_t ev;
      if (jack_midi_event_get(&ev, buffer, i) != 0) continue;
      Event& out = r->events_[count++];
      out.call = call;
      out.port = port;
      out.offset = ev.time;
      out.size = static_cast<uint32_t>(ev.size);
      out.bytes = {};
      // Only as many bytes as out.bytes holds are copied, while size keeps the full length.
      std::copy_n(ev.buffer, std::min<std::size_t>(ev.size, out.bytes.size()), out.bytes.begin());
    }
  }
  r->eventCount_.store(count, std::memory_order_release);
  r->callCount_.store(call + 1, std::memory_order_release);
  return 0;
}
