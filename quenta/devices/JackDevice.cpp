#include "quenta/devices/JackDevice.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "quenta/SpscByteRing.h"
#include "quenta/devices/FramePlacer.h"
#include "quenta/devices/HeldHeaders.h"

namespace {

void Quiet(const char*) {}

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// One message in a ring: when it is due, on JACK's microsecond clock, and
// the slot of the done flag waiting for it. The message bytes follow.
struct RecordHead {
  jack_time_t dueUs;
  uint32_t size;
  uint32_t doneSlot;
};

constexpr std::size_t kRingBytes = 1 << 18;
constexpr std::size_t kMaxMessage = 1 << 14;

class JackOutput : public MidiOutput {
 public:
  ~JackOutput() override { Close(); }

  bool Open(const std::string& dest, std::string& error) {
    jack_status_t status{};
    client_ = jack_client_open("Volbren", JackNoStartServer, &status);
    if (client_ == nullptr) {
      error = "no JACK server";
      return false;
    }
    dest_ = jack_port_by_name(client_, dest.c_str());
    if (dest_ == nullptr) {
      error = "the port is gone";
      return false;
    }
    port_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (port_ == nullptr) {
      error = "cannot register a JACK port";
      return false;
    }
    rate_ = jack_get_sample_rate(client_);
    // A fixed latency of one period plus a margin: a message handed over up
    // to the margin late still lands on its own frame. Beyond 0.5 ms from
    // the measured position the anchor moves a frame per message.
    placer_.emplace(rate_, jack_get_buffer_size(client_) + rate_ * 3 / 1000,
                    static_cast<int32_t>(rate_ / 2000));
    SampleClockOffset();
    jack_set_process_callback(client_, &JackOutput::ProcessThunk, this);
    jack_on_info_shutdown(client_, &JackOutput::ShutdownThunk, this);
    jack_set_port_registration_callback(client_, &JackOutput::PortThunk, this);
    if (jack_activate(client_) != 0) {
      error = "cannot activate the JACK client";
      return false;
    }
    active_ = true;
    const int rc = jack_connect(client_, jack_port_name(port_), dest.c_str());
    if (rc != 0 && rc != EEXIST) {
      error = "cannot connect to the port";
      return false;
    }
    return true;
  }

  bool Send(const uint8_t* bytes, std::size_t size, int64_t dueNs, Producer from,
            std::atomic<uint32_t>* done) override {
    if (failed_.load()) return false;
    if (size == 0 || size > kMaxMessage) return true;  // nothing JACK could carry whole
    const uint32_t slot = done != nullptr ? held_.Hold(done) : HeldHeaders::kNoSlot;
    const RecordHead head{ToJackUs(dueNs), static_cast<uint32_t>(size), slot};
    SpscByteRing& ring = from == Producer::kPlayer ? player_ : dialog_;
    if (!ring.Write(&head, sizeof head, bytes, size)) {
      Fail("the JACK server does not take MIDI data");  // gives the header back too
      return false;
    }
    if (failed_.load()) {
      // The device failed while the record went in; its failure may have
      // swept the slots before this one was taken.
      held_.Release(slot);
      return false;
    }
    // The ring holds a copy of the bytes: with every slot taken, the caller's
    // buffer is free already.
    if (done != nullptr && slot == HeldHeaders::kNoSlot) MarkDone(done);
    return true;
  }

  void Close() override {
    if (client_ == nullptr) return;
    if (active_ && !failed_.load()) {
      // Let the process callback write out everything handed over, then wait
      // two more cycles so the last period has reached the port.
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      while ((player_.ReadSpace() != 0 || dialog_.ReadSpace() != 0) &&
             std::chrono::steady_clock::now() < limit && !failed_.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const uint64_t cycles = cycles_.load();
      while (cycles_.load() < cycles + 2 && std::chrono::steady_clock::now() < limit &&
             !failed_.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (active_) jack_deactivate(client_);
    jack_client_close(client_);
    client_ = nullptr;
    // The process callback no longer runs: give back what never went out.
    held_.ReleaseAll();
  }

  bool Failed() const override { return failed_.load(); }

  std::string ErrorText() const override {
    std::lock_guard lock(errorMutex_);
    return error_;
  }

 private:
  void Fail(const char* text) {
    {
      std::lock_guard lock(errorMutex_);
      if (error_.empty()) error_ = text;
    }
    failed_.store(true);
    // With the server gone the process callback never runs again: give back
    // every header still waiting in the rings.
    held_.ReleaseAll();
  }

  // JACK's clock is normally CLOCK_MONOTONIC in microseconds; measure the
  // offset anyway, from the closest of a few paired readings.
  void SampleClockOffset() {
    int64_t best = INT64_MAX;
    for (int i = 0; i < 5; ++i) {
      const int64_t before = MonotonicNs();
      const auto jackUs = static_cast<int64_t>(jack_get_time());
      const int64_t after = MonotonicNs();
      if (after - before < best) {
        best = after - before;
        offsetUs_ = jackUs - (before + after) / 2000;
      }
    }
  }

  jack_time_t ToJackUs(int64_t monoNs) const {
    return static_cast<jack_time_t>(monoNs / 1000 + offsetUs_);
  }

  // Real-time thread: no allocation, no lock, no wait.
  int Process(jack_nframes_t nframes) {
    void* buffer = jack_port_get_buffer(port_, nframes);
    jack_midi_clear_buffer(buffer);
    placer_->BeginCycle(jack_last_frame_time(client_), jack_get_time());
    int32_t last = 0;
    SpscByteRing* rings[2] = {&player_, &dialog_};
    for (;;) {
      SpscByteRing* pick = nullptr;
      RecordHead pickHead{};
      int32_t offset = 0;
      for (SpscByteRing* ring : rings) {
        RecordHead head{};
        const std::size_t space = ring->ReadSpace();
        if (space < sizeof head) continue;
        ring->Peek(&head, sizeof head);
        if (space < sizeof head + head.size) continue;
        const int32_t at = placer_->OffsetOf(head.dueUs);
        if (pick == nullptr || at < offset) {
          pick = ring;
          pickHead = head;
          offset = at;
        }
      }
      if (pick == nullptr) break;
      if (offset >= static_cast<int32_t>(nframes)) break;  // due in a later cycle
      // Handed over too late for its frame (a stalled player or cycle): it
      // goes out now, and the placer moves everything after it later by as
      // much, so the spacing after it stays exact. Clamping each late message
      // to now instead stacked them.
      const int32_t at = std::max(offset, last);
      jack_midi_data_t* dst =
          jack_midi_event_reserve(buffer, static_cast<jack_nframes_t>(at), pickHead.size);
      if (dst == nullptr) break;  // the port buffer is full: the rest goes next cycle
      pick->Peek(dst, pickHead.size, sizeof pickHead);
      pick->Skip(sizeof pickHead + pickHead.size);
      held_.Release(pickHead.doneSlot);
      placer_->Placed(pickHead.dueUs, offset, at);
      last = at;
    }
    cycles_.fetch_add(1, std::memory_order_release);
    return 0;
  }

  static int ProcessThunk(jack_nframes_t nframes, void* self) {
    return static_cast<JackOutput*>(self)->Process(nframes);
  }
  static void ShutdownThunk(jack_status_t, const char*, void* self) {
    static_cast<JackOutput*>(self)->Fail("the JACK server has stopped");
  }
  static void PortThunk(jack_port_id_t id, int registered, void* self) {
    auto* out = static_cast<JackOutput*>(self);
    if (registered == 0 && jack_port_by_id(out->client_, id) == out->dest_)
      out->Fail("the MIDI port is gone");
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  jack_port_t* dest_ = nullptr;
  bool active_ = false;
  jack_nframes_t rate_ = 48000;
  std::optional<FramePlacer> placer_;  // belongs to the process thread
  int64_t offsetUs_ = 0;
  SpscByteRing player_{kRingBytes};
  SpscByteRing dialog_{kRingBytes};
  HeldHeaders held_;
  std::atomic<uint64_t> cycles_{0};
  std::atomic<bool> failed_{false};
  mutable std::mutex errorMutex_;
  std::string error_;
};

// A short-lived client for listing ports; null when no server runs.
jack_client_t* OpenListingClient() {
  jack_status_t status{};
  return jack_client_open("Volbren-list", JackNoStartServer, &status);
}

}  // namespace

JackBackend::JackBackend() {
  // A machine without a JACK server is normal: keep libjack quiet about it.
  jack_set_error_function(&Quiet);
  jack_set_info_function(&Quiet);
}

std::vector<PortInfo> JackBackend::ListPorts() {
  std::vector<PortInfo> ports;
  jack_client_t* client = OpenListingClient();
  if (client == nullptr) return ports;
  if (const char** names =
          jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput)) {
    for (const char** name = names; *name != nullptr; ++name) ports.push_back({*name, *name});
    jack_free(names);
  }
  jack_client_close(client);
  return ports;
}

std::unique_ptr<MidiOutput> JackBackend::Open(const PortInfo& port, std::string& error) {
  auto output = std::make_unique<JackOutput>();
  if (!output->Open(port.address, error)) return nullptr;
  return output;
}
