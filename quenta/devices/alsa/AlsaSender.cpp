#include "quenta/devices/alsa/AlsaSender.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "quenta/MonotonicNow.h"
#include "quenta/RealTimeThread.h"

namespace {
constexpr auto kDropWait = std::chrono::milliseconds(100);
}  // namespace

AlsaSender::AlsaSender(AlsaPortSeam& port)
    : port_(port),
      staged_{std::vector<uint8_t>(kMaxMessage + 1), std::vector<uint8_t>(kMaxMessage + 1)},
      buffer_(kMaxMessage + 1) {}

bool AlsaSender::Hand(Producer from, const uint8_t* bytes, std::size_t size, int64_t dueNs,
                      uint32_t slot) {
  // The record is the held header's place, then the bytes: staged in the
  // producer's own buffer, allocated once.
  std::vector<uint8_t>& staged = staged_[from == Producer::kPlayer ? 0 : 1];
  staged[0] = slot == HeldHeaders::kNoSlot ? kNoTag : static_cast<uint8_t>(slot);
  std::copy(bytes, bytes + size, staged.begin() + 1);
  return rings_.Write(from, staged.data(), size + 1, dueNs);
}

AlsaSender::~AlsaSender() {
  Close();
  if (wakeFd_ >= 0 && close(wakeFd_) != 0) {
    // Nothing to undo: the descriptor is released either way.
  }
}

bool AlsaSender::Start(const AlsaRoute& route, std::string& error) {
  writer_ = std::make_unique<AlsaWriter>(static_cast<AlsaSeam&>(*this), route);
  if (!writer_->Ready()) {
    error = "out of memory";
    return false;
  }
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) {
    error = std::string("eventfd: ") + std::strerror(errno);
    return false;
  }
  thread_ = std::thread(&AlsaSender::WriterLoop, this);
  started_.store(true);
  return true;
}

bool AlsaSender::TryHoldWriter() {
  bool idle = false;
  return writing_.compare_exchange_strong(idle, true, std::memory_order_acquire,
                                          std::memory_order_relaxed);
}

void AlsaSender::ReleaseWriter() {
  writing_.store(false, std::memory_order_release);
}

bool AlsaSender::Send(const uint8_t* bytes, std::size_t size, int64_t dueNs, Producer from,
                      std::atomic<uint32_t>* done) {
  if (size == 0) {
    if (done != nullptr) MarkDone(done);
    return !failed_.load();
  }
  if (failed_.load() || closing_.load() || !started_.load() || size > kMaxMessage) return false;
  // Nothing of this producer waiting and nobody writing: a short message is
  // written at once. Holding the writer, with this producer's ring empty,
  // means all it handed over before has gone out.
  if (done == nullptr && size <= 3 && rings_.Empty(from) && TryHoldWriter()) {
    if (rings_.Empty(from)) {
      const uint64_t gen = dropGen_.load();
      direct_ = true;
      const AlsaWriter::Result result = writer_->Write(bytes, size);
      direct_ = false;
      if (result == AlsaWriter::Result::kFailed) {
        Fail(writer_->ErrorText());  // read while still holding the writer
        ReleaseWriter();
        return false;
      }
      ReleaseWriter();
      // Refused for now: the writer thread waits for the receiver. The ring
      // is empty, so the message is still first in this producer's line.
      if (result == AlsaWriter::Result::kDropped && gen == dropGen_.load() &&
          !Hand(from, bytes, size, dueNs, HeldHeaders::kNoSlot)) {
        Fail("the MIDI port does not take the song's messages");
        return false;
      }
      // Something of the other producer may have come meanwhile.
      Wake();
      return true;
    }
    ReleaseWriter();
    Wake();
  }
  uint32_t slot = HeldHeaders::kNoSlot;
  if (done != nullptr) {
    slot = held_.Hold(done);
    // Every place taken: the ring holds a copy, so the header is free now,
    // only a little before its bytes leave.
    if (slot == HeldHeaders::kNoSlot) MarkDone(done);
  }
  if (!Hand(from, bytes, size, dueNs, slot)) {
    held_.Release(slot);
    // The writer has been held up by the receiver for this many messages.
    Fail("the MIDI port does not take the song's messages");
    return false;
  }
  Wake();
  // A failure that swept the headers before this one was held: give it
  // back here (the exchange makes sure only one does).
  if (failed_.load()) {
    held_.Release(slot);
    return false;
  }
  return true;
}

void AlsaSender::Wake() {
  const uint64_t one = 1;
  if (write(wakeFd_, &one, sizeof one) != sizeof one) {
    // Fails only when the count overflows: the writer is awake anyway.
  }
}

void AlsaSender::Sleep(int64_t ns) {
  pollfd pfd{wakeFd_, POLLIN, 0};
  timespec ts{ns / 1'000'000'000, ns % 1'000'000'000};
  if (ppoll(&pfd, 1, ns < 0 ? nullptr : &ts, nullptr) > 0) {
    uint64_t count = 0;
    if (read(wakeFd_, &count, sizeof count) != sizeof count) {
      // Another reader took it; woken all the same.
    }
  }
}

bool AlsaSender::Pause(int64_t ns) {
  if (direct_) return false;  // a direct write leaves the waiting to the writer thread
  const int64_t deadline = MonotonicNowNs() + ns;
  for (;;) {
    if (failed_.load() || dropGen_.load() != writingGen_.load()) return false;
    const int64_t left = deadline - MonotonicNowNs();
    if (left <= 0) return true;
    Sleep(left);
  }
}

void AlsaSender::WriterLoop() {
  // As close to the player's priority as the system grants: a message the
  // player hands over goes out within microseconds. An ordinary thread when
  // real-time priority is refused.
  RequestRealTime();
  while (WriteNext()) {
  }
  // Failed, or closed with everything sent: nothing is held any more.
  held_.ReleaseAll();
  AnswerDrop();
}

void AlsaSender::AnswerDrop() {
  const uint64_t gen = dropGen_.load();
  {
    std::lock_guard lock(dropMutex_);
    if (answeredGen_ == gen) return;
    // Records written before the drop are skipped unread; their headers
    // (and that of a message given up) are given back here, before
    // DropPending returns and a new message can take a place again.
    held_.ReleaseAll();
    answeredGen_ = gen;
  }
  dropCv_.notify_all();
}

bool AlsaSender::WriteNext() {
  AnswerDrop();
  if (failed_.load()) return false;
  if (!TryHoldWriter()) {
    // A producer writes directly (one try, no waiting); it wakes this
    // thread when done.
    Sleep(-1);
    return true;
  }
  // Read before the record is taken: a DropPending from here on gives the
  // record up, as it may be one handed over before the drop.
  const uint64_t gen = dropGen_.load();
  OutRings::Head head{};
  Producer from = Producer::kPlayer;
  if (!rings_.Front(head, from)) {
    ReleaseWriter();
    if (closing_.load() && rings_.Empty()) return false;
    Sleep(-1);
    return true;
  }
  rings_.Read(from, head, buffer_.data());
  rings_.Pop(from, head);
  writingGen_.store(gen);
  const AlsaWriter::Result result = writer_->Write(buffer_.data() + 1, head.size - 1);
  // Sent, or given up on Stop: the header is the caller's again.
  if (buffer_[0] != kNoTag) held_.Release(buffer_[0]);
  if (result == AlsaWriter::Result::kFailed) {
    Fail(writer_->ErrorText());  // read while still holding the writer
    ReleaseWriter();
    return false;
  }
  ReleaseWriter();
  return true;
}

void AlsaSender::DropPending() {
  rings_.DropPending();
  const uint64_t gen = dropGen_.fetch_add(1) + 1;
  if (!started_.load() || failed_.load()) return;
  Wake();
  // The message being written is given up at the writer's next pause; wait
  // for that briefly, so its header is back when Stop goes on.
  std::unique_lock lock(dropMutex_);
  dropCv_.wait_for(lock, kDropWait, [this, gen] { return answeredGen_ >= gen || failed_.load(); });
}

void AlsaSender::Fail(const std::string& text) {
  failure_.Fail(text, false);
  if (failed_.exchange(true)) return;
  held_.ReleaseAll();
  if (wakeFd_ >= 0) Wake();
  failure_.Fail(text);  // recorded above: this raises the signal, once
}

void AlsaSender::SignalFailureTo(std::shared_ptr<FailureSignal> signal) {
  failure_.SignalTo(std::move(signal));
}

void AlsaSender::Close() {
  closing_.store(true);
  if (!thread_.joinable()) return;
  started_.store(false);
  Wake();
  thread_.join();
  failure_.SignalTo(nullptr);
}
