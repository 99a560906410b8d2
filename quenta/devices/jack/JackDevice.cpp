#include "quenta/devices/jack/JackDevice.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "quenta/MonotonicNow.h"
#include "quenta/devices/FailureLatch.h"
#include "quenta/devices/HeldHeaders.h"
#include "quenta/devices/OutRings.h"
#include "quenta/devices/jack/BoundedWorker.h"
#include "quenta/devices/jack/CycleClock.h"
#include "quenta/devices/jack/FramePlacer.h"
#include "quenta/devices/jack/JackCycle.h"

namespace {

// No call into JACK holds the dialog's thread longer than 100 ms: each
// waits at most this, which leaves room for the work around it.
constexpr std::chrono::milliseconds kBound{80};
// How long a closed output's last messages (Stop's) may take to go out.
constexpr std::chrono::seconds kDrainLimit{5};
// How long a new connection may take to be in place before messages go out
// regardless.
constexpr std::chrono::milliseconds kLinkLimit{500};
constexpr std::size_t kRingBytes = 1 << 18;
constexpr std::size_t kMaxMessage = 1 << 14;
// The measured cycle start may lie a little after the player handed a
// message over; this much on top of a period keeps such a message on time.
constexpr int64_t kMarginNs = 1'000'000;
// The longest period the server may switch to while playing (PipeWire raises
// its quantum to 1024 or 2048 when another program asks) that still leaves
// every message on time: the player hands messages over this far ahead.
constexpr jack_nframes_t kLongestPeriod = 2048;

void Quiet(const char*) {}

// Writes a cycle's messages into the JACK port's buffer, as many as the
// cycle carries; the rest stays for the next cycle.
//  - jackd's libjack reports an event that does not fit as an error (it
//    formats and prints a message, on this thread) and counts it as lost:
//    the room left is asked first.
//  - PipeWire's libjack carries a cycle's events on in a sequence as long as
//    the port's buffer, 16 bytes plus each event's own 16 and its data in
//    whole 8 bytes; a cycle that overflows it arrives empty, although every
//    event was taken. The sink keeps to that measure on any server.
class PortBufferSink : public CycleSink {
 public:
  PortBufferSink(void* buffer, std::size_t bufferBytes)
      : buffer_(buffer),
        budget_(bufferBytes > kSequenceBytes ? bufferBytes - kSequenceBytes : 0),
        left_(budget_) {}
  uint8_t* Reserve(uint32_t offset, std::size_t size) override {
    const std::size_t cost = kEventBytes + (size + 7) / 8 * 8;
    if (cost > left_ || size > jack_midi_max_event_size(buffer_)) return nullptr;
    left_ -= cost;
    return jack_midi_event_reserve(buffer_, offset, size);
  }
  void Clear() override {
    jack_midi_clear_buffer(buffer_);
    left_ = budget_;
  }

 private:
  static constexpr std::size_t kSequenceBytes = 16, kEventBytes = 16;
  void* buffer_;
  std::size_t budget_, left_;
};

// One long-lived JACK client with one MIDI output port, for listing and for
// output. Its non-real-time calls run on the session's worker; its process
// callback plays whatever the open output put in its rings.
class JackSession {
 public:
  ~JackSession() { CloseClient(); }

  // Worker thread.
  bool OpenClient() {
    jack_status_t status{};
    client_ = jack_client_open("Volbren", JackNoStartServer, &status);
    if (client_ == nullptr) return false;
    port_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (port_ == nullptr) return false;
    rate_ = jack_get_sample_rate(client_);
    period_ = jack_get_buffer_size(client_);
    placer_.emplace(rate_, period_, kMarginNs);
    FollowServer();
    bufferBytes_ = jack_port_type_get_buffer_size(client_, JACK_DEFAULT_MIDI_TYPE);
    maxMessage_ = std::min(kMaxMessage, bufferBytes_ / 2);
    jack_set_process_callback(client_, &JackSession::ProcessThunk, this);
    jack_set_buffer_size_callback(client_, &JackSession::BufferSizeThunk, this);
    jack_set_sample_rate_callback(client_, &JackSession::SampleRateThunk, this);
    // jackd2 calls the one with the reason; PipeWire's libjack only the other.
    jack_on_shutdown(client_, &JackSession::ShutdownThunk, this);
    jack_on_info_shutdown(client_, &JackSession::InfoShutdownThunk, this);
    jack_set_port_registration_callback(client_, &JackSession::PortThunk, this);
    if (jack_activate(client_) != 0) return false;
    active_ = true;
    return true;
  }
  void CloseClient() {
    if (client_ == nullptr) return;
    if (active_ && !failure_.Failed()) jack_deactivate(client_);
    jack_client_close(client_);
    client_ = nullptr;
    active_ = false;
  }
  std::vector<PortInfo> List() {
    std::vector<PortInfo> ports;
    if (client_ == nullptr || failure_.Failed()) return ports;
    if (const char** names =
            jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput)) {
      for (const char** name = names; *name != nullptr; ++name) ports.push_back({*name, *name});
      jack_free(names);
    }
    return ports;
  }
  // Connects the output port to `dest` alone; an empty text when it worked.
  // Messages handed over are held until the connection is in place (see
  // AwaitLink).
  std::string Connect(const std::string& dest) {
    jack_port_t* port = jack_port_by_name(client_, dest.c_str());
    if (port == nullptr) return "the port is gone";
    dest_.store(port);
    destGone_ = false;
    holding_ = true;
    const int rc = jack_connect(client_, jack_port_name(port_), dest.c_str());
    if (rc != 0 && rc != EEXIST) {
      holding_ = false;
      return "cannot connect to the port";
    }
    return {};
  }
  // Worker thread, after Connect: PipeWire's library returns from
  // jack_connect before the link carries data, and what is written into the
  // cycles before is lost (the keyboard's set-up that Queue sends at once).
  // Once the port counts the connection and two more cycles have run, the
  // held messages go out; after a bound they go regardless.
  void AwaitLink() {
    const auto limit = std::chrono::steady_clock::now() + kLinkLimit;
    const auto waiting = [&] {
      if (failure_.Failed() || destGone_.load() || std::chrono::steady_clock::now() >= limit)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return true;
    };
    while (jack_port_connected(port_) == 0 && waiting()) {
    }
    const uint64_t linked = Cycles();
    while (Cycles() < linked + 2 && waiting()) {
    }
    holding_ = false;
  }
  void Disconnect(const std::string& dest) {
    dest_.store(nullptr);
    if (!failure_.Failed()) jack_disconnect(client_, jack_port_name(port_), dest.c_str());
  }

  bool Usable() const { return client_ != nullptr && active_ && !failure_.Failed(); }
  bool Failed() const { return failure_.Failed(); }
  bool DestGone() const { return destGone_.load(); }
  std::size_t MaxMessage() const { return maxMessage_; }
  int64_t LeadNs() const { return leadNs_.load(); }
  // Process callbacks begun so far.
  uint64_t Cycles() const { return cycles_.load(std::memory_order_acquire); }
  // Waits, bounded by the period, until the process callback has taken
  // every message handed over (the receiver reads them in the same cycle).
  // Any thread; calls nothing of JACK's.
  void WaitTaken() const {
    const int64_t periodMs = FramesNs(period_.load(), rate_.load()) / 1'000'000;
    const auto limit = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(std::min<int64_t>(periodMs + 20, 1000));
    while (!rings_.Empty() && !Failed() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  OutRings& Rings() { return rings_; }
  std::string ErrorText() const { return failure_.Text(); }
  // Any thread, lock-free: also the shutdown callback.
  void Fail(const char* text, bool raise = true) { failure_.Fail(text, raise); }
  void SignalFailureTo(std::shared_ptr<FailureSignal> signal) {
    failure_.SignalTo(std::move(signal));
  }

 private:
  // Real-time thread: no allocation, no lock, no wait.
  int Process(jack_nframes_t nframes) {
    cycles_.fetch_add(1, std::memory_order_release);
    const CycleReading reading{MonotonicNowNs(), jack_last_frame_time(client_), nframes,
                               rate_.load(std::memory_order_relaxed)};
    PortBufferSink sink(jack_port_get_buffer(port_, nframes), bufferBytes_);
    if (holding_.load(std::memory_order_acquire)) {
      // The cycles still count for the clock; the messages wait in the rings.
      (void)clock_.StartNs(reading);
      sink.Clear();
    } else {
      RunCallback(reading, clock_, *placer_, rings_, sink);
    }
    return 0;
  }

  static int ProcessThunk(jack_nframes_t nframes, void* self) {
    return static_cast<JackSession*>(self)->Process(nframes);
  }
  // The server's period or rate changes (PipeWire's quantum follows what
  // its clients ask for): messages are wanted a longer period ahead, and
  // frames last another time. The server's notification thread, or its
  // process thread: no allocation, no lock, no wait.
  static int BufferSizeThunk(jack_nframes_t frames, void* self) {
    auto* s = static_cast<JackSession*>(self);
    s->period_.store(frames);
    s->FollowServer();
    return 0;
  }
  static int SampleRateThunk(jack_nframes_t rate, void* self) {
    auto* s = static_cast<JackSession*>(self);
    s->rate_.store(rate);
    s->FollowServer();
    return 0;
  }
  void FollowServer() {
    leadNs_.store(FramePlacer::LeadNs(std::max(period_.load(), kLongestPeriod), rate_.load()));
  }
  static void ShutdownThunk(void* self) {
    static_cast<JackSession*>(self)->Fail("the JACK server has stopped");
  }
  static void InfoShutdownThunk(jack_status_t, const char*, void* self) { ShutdownThunk(self); }
  static void PortThunk(jack_port_id_t id, int registered, void* self) {
    auto* s = static_cast<JackSession*>(self);
    jack_port_t* dest = s->dest_.load();
    if (registered == 0 && dest != nullptr && jack_port_by_id(s->client_, id) == dest) {
      s->destGone_ = true;
      s->failure_.Raise();
    }
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  bool active_ = false;
  std::atomic<jack_nframes_t> rate_{48000}, period_{256};
  std::size_t maxMessage_ = kMaxMessage;
  std::size_t bufferBytes_ = 0;        // of a MIDI port, as the server says
  std::optional<FramePlacer> placer_;  // belongs to the process thread once active
  CycleClock clock_;                   // belongs to the process thread
  std::atomic<int64_t> leadNs_{0};     // the period's and rate's now
  std::atomic<uint64_t> cycles_{0};
  OutRings rings_{kRingBytes};
  std::atomic<bool> holding_{false};  // a new connection is not in place yet
  std::atomic<jack_port_t*> dest_{nullptr};
  std::atomic<bool> destGone_{false};
  FailureLatch failure_;
};

// A session with the worker that makes its calls. The worker goes with the
// session: when the server stops answering, both are left behind together.
struct JackLink {
  // How the open went. Shared with the open job: the link may be dropped
  // while a hung server holds that job.
  struct OpenState {
    std::atomic<bool> opened{false};
    std::atomic<bool> failed{false};
  };
  BoundedWorker worker;
  std::shared_ptr<JackSession> session = std::make_shared<JackSession>();
  std::shared_ptr<OpenState> open = std::make_shared<OpenState>();
};

class JackOutput : public MidiOutput {
 public:
  JackOutput(std::shared_ptr<JackLink> link, std::string dest)
      : link_(std::move(link)), session_(link_->session), dest_(std::move(dest)) {}
  ~JackOutput() override { Close(); }

  bool Open(std::string& error) {
    // Written by the worker; read only when the call came back in time.
    auto result = std::make_shared<std::string>();
    const bool answered = link_->worker.Call(
        [session = session_, dest = dest_, result] { *result = session->Connect(dest); }, kBound);
    if (answered && result->empty()) {
      link_->worker.Post([session = session_] { session->AwaitLink(); });
      return true;
    }
    error = answered ? *result : "the JACK server does not answer";
    closed_ = true;
    return false;
  }

  bool Send(const uint8_t* bytes, std::size_t size, int64_t dueNs, Producer from,
            std::atomic<uint32_t>* done) override {
    if (Failed()) return false;
    if (size == 0 || size > session_->MaxMessage()) return false;
    if (!session_->Rings().Write(from, bytes, size, dueNs)) {
      // The player reports it itself; no lock on its thread.
      session_->Fail("the JACK server does not take MIDI data", false);
      return false;
    }
    // The ring holds a copy of the bytes: the caller's buffer is free.
    if (done != nullptr) MarkDone(done);
    return true;
  }

  std::size_t MaxMessageBytes() const override { return session_->MaxMessage(); }
  int64_t LeadNs() const override { return session_->LeadNs(); }
  void SignalFailureTo(std::shared_ptr<FailureSignal> signal) override {
    session_->SignalFailureTo(std::move(signal));
  }
  void DropPending() override { session_->Rings().DropPending(); }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    // The last messages (Stop's) go out before the port is disconnected. The
    // dialog waits for that a bounded while, so that a program ending right
    // after Stop (a signal, a lost display) is still heard, and a stopped
    // server never holds it: the worker then finishes on its own.
    // At periods past some 3,000 frames the cycle that takes them may come
    // after that bound: the worker goes on, and the program's end waits for
    // it (~JackBackend).
    (void)link_->worker.Call(
        [session = session_, dest = dest_] {
          const auto limit = std::chrono::steady_clock::now() + kDrainLimit;
          const auto waitFor = [&](auto done) {
            while (!done() && !session->Failed() && std::chrono::steady_clock::now() < limit)
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
          };
          waitFor([&] { return session->Rings().Empty(); });
          // The cycle that took the last of them may still be running. In
          // jackd's default mode our next cycle may begin while a loaded
          // receiver still reads this one, so the cycle after that must
          // begin too before the port is disconnected.
          const uint64_t taken = session->Cycles();
          waitFor([&] { return session->Cycles() >= taken + 2; });
          session->Disconnect(dest);
        },
        kBound);
  }

  bool Failed() const override { return session_->Failed() || session_->DestGone(); }
  std::string ErrorText() const override {
    return session_->Failed() ? session_->ErrorText() : "the MIDI port is gone";
  }

 private:
  std::shared_ptr<JackLink> link_;
  std::shared_ptr<JackSession> session_;
  std::string dest_;
  bool closed_ = false;
};

}  // namespace

struct JackBackend::State {
  std::shared_ptr<JackLink> link;
  std::vector<PortInfo> known;  // the last listing that answered
};

// Begins opening a new link's client on its worker.
static void StartOpening(std::shared_ptr<JackLink>& link) {
  link = std::make_shared<JackLink>();
  link->worker.Post([open = link->open, session = link->session] {
    const bool ok = session->OpenClient();
    open->opened = ok;
    open->failed = !ok;
  });
}

// A link whose client is open and working, or null. Opens one (bounded) when
// there is none, or the last one failed.
static std::shared_ptr<JackLink> Connected(std::shared_ptr<JackLink>& link) {
  if (link && (link->open->failed.load() || link->session->Failed())) {
    // Closed on its own worker, which then ends: nothing waits for it here.
    link->worker.Post([session = link->session] { session->CloseClient(); });
    link.reset();
  }
  if (!link) StartOpening(link);
  // Wait (bounded) until the open and every call before has finished: a
  // worker still busy means a server that does not answer.
  if (!link->worker.Call([] {}, kBound)) return nullptr;
  return link->open->opened.load() && link->session->Usable() ? link : nullptr;
}

JackBackend::JackBackend() : state_(std::make_unique<State>()) {
  // A machine without a JACK server is normal: keep libjack quiet about it.
  jack_set_error_function(&Quiet);
  jack_set_info_function(&Quiet);
  // Opening a client takes tens of milliseconds with a healthy server: begin
  // at once, off the dialog's thread, so the first listing finds it open.
  StartOpening(state_->link);
}

JackBackend::~JackBackend() {
  if (state_->link) {
    // The program ends: a closed output's last messages (Stop's, sent just
    // before) are taken first. Close waits for that only so long, and the
    // next cycle may begin later at long periods.
    state_->link->session->WaitTaken();
    state_->link->worker.Post([session = state_->link->session] { session->CloseClient(); });
  }
}

std::vector<PortInfo> JackBackend::ListPorts() {
  std::shared_ptr<JackLink> link = Connected(state_->link);
  if (!link) {
    // No server, or one that does not answer: what was known, if it still
    // might exist; nothing when there is certainly no server.
    if (!state_->link || state_->link->open->failed.load()) state_->known.clear();
    return state_->known;
  }
  auto listed = std::make_shared<std::vector<PortInfo>>();
  if (link->worker.Call([session = link->session, listed] { *listed = session->List(); }, kBound))
    state_->known = *listed;
  return state_->known;
}

std::unique_ptr<MidiOutput> JackBackend::Open(const PortInfo& port, std::string& error) {
  std::shared_ptr<JackLink> link = Connected(state_->link);
  if (!link) {
    error = "the JACK server does not answer";
    return nullptr;
  }
  auto output = std::make_unique<JackOutput>(link, port.address);
  if (!output->Open(error)) return nullptr;
  return output;
}
