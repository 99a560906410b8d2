#include "quenta/devices/alsa/AlsaOutput.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "quenta/MonotonicNow.h"
#include "quenta/RealTimeThread.h"
#include "quenta/devices/HeldHeaders.h"
#include "quenta/devices/alsa/AlsaAnnounce.h"
#include "quenta/devices/alsa/AlsaPorts.h"
#include "quenta/devices/alsa/AlsaReceiverRoom.h"

namespace {
constexpr auto kDropWait = std::chrono::milliseconds(100);

// Opens a non-blocking sequencer client named `name`; `seq` stays null when
// there is no sequencer.
bool OpenClient(snd_seq_t*& seq, int mode, const char* name, std::string& error) {
  int rc = snd_seq_open(&seq, "default", mode, SND_SEQ_NONBLOCK);
  if (rc < 0) {
    seq = nullptr;
    error = std::string("no ALSA sequencer: ") + snd_strerror(rc);
    return false;
  }
  if ((rc = snd_seq_set_client_name(seq, name)) < 0) {
    error = std::string("cannot name the ALSA client: ") + snd_strerror(rc);
    return false;
  }
  return true;
}
}  // namespace

AlsaOutput::AlsaOutput() : ring_(kQueueMessages), longs_(kQueueLongMessages) {}

AlsaOutput::~AlsaOutput() {
  Close();
}

bool AlsaOutput::Open(const PortInfo& port, std::string& error) {
  if (!ParseAlsaAddress(port.address, route_.destClient, route_.destPort)) {
    error = "bad port address";
    return false;
  }
  // Non-blocking: no write may wait in the kernel; the writer waits itself,
  // bounded, where it can still be told to stop.
  if (!OpenClient(seq_, SND_SEQ_OPEN_OUTPUT, "Volbren", error)) return false;
  // Watch first, then look: a port that goes between the two is still seen.
  if (!OpenWatch(error)) return false;
  if (AlsaPortNameAt(seq_, route_.destClient, route_.destPort) != port.name) {
    error = "the port is gone";
    return false;
  }
  route_.ownPort =
      snd_seq_create_simple_port(seq_, "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                 SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  if (route_.ownPort < 0) {
    error = std::string("cannot make an ALSA port: ") + snd_strerror(route_.ownPort);
    return false;
  }
  // The link to the chosen port: a raw MIDI port opens its device only while
  // something is connected to it. Hidden, so nobody else subscribes to it.
  route_.linkPort =
      snd_seq_create_simple_port(seq_, "link", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_NO_EXPORT,
                                 SND_SEQ_PORT_TYPE_APPLICATION);
  if (route_.linkPort < 0) {
    error = std::string("cannot make an ALSA port: ") + snd_strerror(route_.linkPort);
    return false;
  }
  const int rc = snd_seq_connect_to(seq_, route_.linkPort, route_.destClient, route_.destPort);
  if (rc < 0) {
    error = std::string("cannot connect to the port: ") + snd_strerror(rc);
    return false;
  }
  pollfd pfd{};
  if (snd_seq_poll_descriptors(seq_, &pfd, 1, POLLOUT) != 1) {
    error = "no ALSA sequencer file";
    return false;
  }
  seqFd_ = pfd.fd;
  writer_ = std::make_unique<AlsaWriter>(static_cast<AlsaSeam&>(*this), route_);
  if (!writer_->Ready()) {
    error = "out of memory";
    return false;
  }
  stopFd_ = eventfd(0, EFD_CLOEXEC);
  if (stopFd_ < 0) {
    error = std::string("eventfd: ") + std::strerror(errno);
    return false;
  }
  writerThread_ = std::thread(&AlsaOutput::WriterLoop, this);
  watchThread_ = std::thread(&AlsaOutput::WatchLoop, this);
  return true;
}

bool AlsaOutput::OpenWatch(std::string& error) {
  if (!OpenClient(watch_, SND_SEQ_OPEN_INPUT, "Volbren watch", error)) return false;
  const int port = snd_seq_create_simple_port(watch_, "announce",
                                              SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                              SND_SEQ_PORT_TYPE_APPLICATION);
  if (port < 0) {
    error = std::string("cannot make an ALSA port: ") + snd_strerror(port);
    return false;
  }
  const int rc =
      snd_seq_connect_from(watch_, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
  if (rc < 0) {
    error = std::string("cannot watch the ALSA ports: ") + snd_strerror(rc);
    return false;
  }
  return true;
}

bool AlsaOutput::Send(const uint8_t* bytes, std::size_t size, int64_t, Producer,
                      std::atomic<uint32_t>* done) {
  if (size == 0) {
    if (done != nullptr) MarkDone(done);
    return !failed_.load();
  }
  // A long message is copied before the lock (the dialog thread allocates,
  // the player's short messages never do).
  std::vector<uint8_t> body;
  if (size > sizeof(Slot::bytes)) body.assign(bytes, bytes + size);
  bool direct = false;
  uint64_t gen = 0;
  {
    std::lock_guard lock(mutex_);
    if (failed_.load() || closing_) return false;
    // Nothing waiting and nobody writing: a short message is written on the
    // caller's thread, which spares it the writer thread's wake-up.
    if (body.empty() && done == nullptr && count_ == 0 && !writing_) {
      direct = writing_ = true;
      gen = writingGen_ = dropGen_;
    } else if (!EnqueueLocked(bytes, size, done, body, false)) {
      return QueueFull(done);
    }
  }
  if (!direct) {
    cv_.notify_all();
    return true;
  }
  // One try, without waiting; a receiver that is full gets the message from
  // the writer thread, which waits for it.
  direct_ = true;
  const AlsaWriter::Result result = writer_->Write(bytes, size);
  direct_ = false;
  bool full = false;
  std::vector<uint8_t> none;
  {
    std::lock_guard lock(mutex_);
    writing_ = false;
    // Refused for now and not dropped by a Stop meanwhile: first in line.
    if (result == AlsaWriter::Result::kDropped && gen == dropGen_ && !failed_.load())
      full = !EnqueueLocked(bytes, size, nullptr, none, true);
  }
  cv_.notify_all();
  if (result == AlsaWriter::Result::kFailed) {
    Fail(writer_->ErrorText());
    return false;
  }
  return full ? QueueFull(nullptr) : true;
}

bool AlsaOutput::EnqueueLocked(const uint8_t* bytes, std::size_t size, std::atomic<uint32_t>* done,
                               std::vector<uint8_t>& body, bool first) {
  if (count_ == ring_.size() || (!body.empty() && longCount_ == longs_.size())) return false;
  if (first) head_ = (head_ + ring_.size() - 1) % ring_.size();
  Slot& slot = ring_[first ? head_ : (head_ + count_) % ring_.size()];
  slot.done = done;
  slot.size = static_cast<uint8_t>(body.empty() ? size : 0);
  if (body.empty()) {
    std::copy(bytes, bytes + size, slot.bytes);
  } else {
    // Swapped, not assigned: the slot's old buffer leaves in `body` and is
    // freed by the caller after the lock, so nothing allocates or frees
    // under it.
    if (first) longHead_ = (longHead_ + longs_.size() - 1) % longs_.size();
    longs_[first ? longHead_ : (longHead_ + longCount_) % longs_.size()].swap(body);
    ++longCount_;
  }
  ++count_;
  return true;
}

bool AlsaOutput::QueueFull(std::atomic<uint32_t>* done) {
  // The writer has been held up by the receiver for this many messages.
  Fail("the MIDI port does not take the song's messages");
  if (done != nullptr) MarkDone(done);
  return false;
}

void AlsaOutput::WriterLoop() {
  // As close to the player's priority as the system grants: a message the
  // player hands over goes out within microseconds. An ordinary thread when
  // real-time priority is refused.
  RequestRealTime();
  std::vector<uint8_t> body;
  for (;;) {
    Slot slot;
    {
      std::unique_lock lock(mutex_);
      // A direct write on a producer's thread holds the writer meanwhile.
      cv_.wait(lock, [this] { return failed_.load() || (!writing_ && (count_ > 0 || closing_)); });
      if (failed_.load() || count_ == 0) return;  // failed, or closing with all sent
      slot = ring_[head_];
      head_ = (head_ + 1) % ring_.size();
      --count_;
      body.clear();
      if (slot.size == 0) {
        body.swap(longs_[longHead_]);  // the slot keeps body's old buffer: no free here
        longHead_ = (longHead_ + 1) % longs_.size();
        --longCount_;
      }
      inFlight_.store(slot.done);
      writingGen_ = dropGen_;
      writing_ = true;
    }
    const AlsaWriter::Result result = slot.size == 0 ? writer_->Write(body.data(), body.size())
                                                     : writer_->Write(slot.bytes, slot.size);
    // Sent, or given up on Stop: the header is the caller's again.
    GiveBackInFlight();
    {
      std::lock_guard lock(mutex_);
      writing_ = false;
    }
    cv_.notify_all();
    if (result == AlsaWriter::Result::kFailed) {
      Fail(writer_->ErrorText());
      return;
    }
  }
}

void AlsaOutput::WatchLoop() {
  const int n = snd_seq_poll_descriptors_count(watch_, POLLIN);
  std::vector<pollfd> fds(static_cast<std::size_t>(std::max(n, 0)) + 1);
  const int got = snd_seq_poll_descriptors(watch_, fds.data(), static_cast<unsigned>(n), POLLIN);
  fds[static_cast<std::size_t>(got)] = {stopFd_, POLLIN, 0};
  const auto count = static_cast<nfds_t>(got + 1);
  for (;;) {
    if (poll(fds.data(), count, -1) < 0) {
      if (errno == EINTR) continue;
      Fail(std::string("cannot watch the ALSA ports: ") + std::strerror(errno));
      return;
    }
    if (fds[static_cast<std::size_t>(got)].revents != 0) return;  // Close
    for (;;) {
      snd_seq_event_t* ev = nullptr;
      const int rc = snd_seq_event_input(watch_, &ev);
      if (rc == -EAGAIN) break;
      if (rc == -ENOSPC) {
        // Announcements were lost while the queue overflowed: ask directly.
        if (AlsaPortNameAt(watch_, route_.destClient, route_.destPort).empty()) {
          Fail("the MIDI port is gone");
          return;
        }
        continue;
      }
      if (rc < 0) {
        Fail(std::string("cannot watch the ALSA ports: ") + snd_strerror(rc));
        return;
      }
      if (ev != nullptr && AnnounceEndsRoute(*ev, route_)) {
        Fail("the MIDI port is gone");
        return;
      }
    }
  }
}

int AlsaOutput::Output(snd_seq_event_t& ev) {
  return snd_seq_event_output_direct(seq_, &ev);
}

int AlsaOutput::ReceiverRoom() {
  return AlsaReceiverRoom(seqFd_, route_.destClient);
}

int64_t AlsaOutput::Now() {
  return MonotonicNowNs();
}

bool AlsaOutput::Pause(int64_t ns) {
  if (direct_) return false;  // a direct write leaves the waiting to the writer thread
  std::unique_lock lock(mutex_);
  return !cv_.wait_for(lock, std::chrono::nanoseconds(ns),
                       [this] { return failed_.load() || dropGen_ != writingGen_; });
}

void AlsaOutput::DropPending() {
  std::unique_lock lock(mutex_);
  ClearQueueLocked();
  const uint64_t gen = ++dropGen_;
  cv_.notify_all();
  // The message being written is given up at the writer's next pause; wait
  // for that briefly, so its header is back when Stop goes on.
  cv_.wait_for(lock, kDropWait,
               [this, gen] { return !writing_ || writingGen_ == gen || failed_.load(); });
}

void AlsaOutput::ClearQueueLocked() {
  for (std::size_t i = 0; i < count_; ++i) {
    Slot& slot = ring_[(head_ + i) % ring_.size()];
    if (slot.done != nullptr) MarkDone(slot.done);
    slot.done = nullptr;
  }
  head_ = 0;
  count_ = 0;
  // The long messages' buffers stay in their slots, to be swapped out and
  // freed off the lock.
  longHead_ = 0;
  longCount_ = 0;
}

void AlsaOutput::GiveBackInFlight() {
  if (std::atomic<uint32_t>* done = inFlight_.exchange(nullptr)) MarkDone(done);
}

void AlsaOutput::Fail(const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    if (failed_.load()) return;
    failure_.Fail(text, false);
    failed_.store(true);
    ClearQueueLocked();
  }
  GiveBackInFlight();
  cv_.notify_all();
  failure_.Fail(text);  // recorded above: this raises the signal, once
}

void AlsaOutput::SignalFailureTo(std::shared_ptr<FailureSignal> signal) {
  failure_.SignalTo(std::move(signal));
}

std::string AlsaOutput::ErrorText() const {
  return failure_.Text();
}

void AlsaOutput::Close() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  cv_.notify_all();
  // The writer sends what is queued, then ends; a receiver that stops taking
  // fails the device after AlsaWriter::kStallNs, which ends it too.
  if (writerThread_.joinable()) writerThread_.join();
  if (watchThread_.joinable()) {
    const uint64_t one = 1;
    if (write(stopFd_, &one, sizeof one) != sizeof one) {
      // An eventfd write fails only on overflow; the watcher is awake anyway.
    }
    watchThread_.join();
  }
  failure_.SignalTo(nullptr);
  CloseHandles();
}

void AlsaOutput::CloseHandles() {
  writer_.reset();
  // A failing close leaves nothing to undo: the handle is released either
  // way, and closing a client removes its ports and connections with it.
  if (stopFd_ >= 0 && close(stopFd_) != 0) {
  }
  if (seq_ != nullptr && snd_seq_close(seq_) < 0) {
  }
  if (watch_ != nullptr && snd_seq_close(watch_) < 0) {
  }
  stopFd_ = -1;
  seq_ = nullptr;
  watch_ = nullptr;
}
