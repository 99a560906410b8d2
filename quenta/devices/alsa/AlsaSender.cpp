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
  return writing_.compare_exchange_strong(idle, true);
}

void AlsaSender::ReleaseWriter() {
  writing_.store(false);
  // Sequentially consistent with the writer thread's own two steps (it
  // says it waits, then tries once more): either that try finds the writer
  // free, or this finds it waiting.
  if (writerWaits_.exchange(false)) Wake();
}

bool AlsaSender::Send(const uint8_t* bytes, std::size_t size, int64_t dueNs, Producer from,
                      std::atomic<uint32_t>* done) {
  if (size == 0) {
    if (done != nullptr) MarkDone(done);
    return !failed_.load();
  }
  if (closing_.load() || !started_.load() || size > kMaxMessage) return false;
  // A failing device takes nothing more, and says so once the failure shows.
  if (Failing()) return !failed_.load();
  if (done == nullptr && size <= 3 && rings_.Empty(from))
    return SendDirect(bytes, size, dueNs, from);
  return SendQueued(bytes, size, dueNs, from, done);
}

bool AlsaSender::SendDirect(const uint8_t* bytes, std::size_t size, int64_t dueNs, Producer from) {
  // Holding the writer, with this producer's ring empty, means all it handed
  // over before has gone out.
  if (!TryHoldWriter()) return SendQueued(bytes, size, dueNs, from, nullptr);
  if (!rings_.Empty(from)) {
    ReleaseWriter();
    return SendQueued(bytes, size, dueNs, from, nullptr);
  }
  const uint64_t gen = dropGen_.load();
  direct_ = true;
  const AlsaWriter::Result result = writer_->Write(bytes, size);
  direct_ = false;
  if (result == AlsaWriter::Result::kFailed) {
    Fail(writer_->ErrorText());  // read while still holding the writer
    ReleaseWriter();
    return !failed_.load();
  }
  ReleaseWriter();
  // Not now (the wire is full, or the receiver): the writer thread waits
  // for it. The ring is empty, so the message is still first in this
  // producer's line. One that a Stop meanwhile dropped stays dropped.
  if (result == AlsaWriter::Result::kDropped && gen == dropGen_.load())
    return SendQueued(bytes, size, dueNs, from, nullptr);
  return true;
}

bool AlsaSender::SendQueued(const uint8_t* bytes, std::size_t size, int64_t dueNs, Producer from,
                            std::atomic<uint32_t>* done) {
  uint32_t slot = HeldHeaders::kNoSlot;
  if (done != nullptr) {
    EnterHeaders();
    slot = held_.Hold(done);
    // Every place taken: the ring holds a copy, so the header is free now,
    // only a little before its bytes leave.
    if (slot == HeldHeaders::kNoSlot) MarkDone(done);
  }
  const bool handed = Hand(from, bytes, size, dueNs, slot);
  if (handed) Wake();
  if (done != nullptr) {
    // Not handed over, or a failure that swept the headers before this one
    // was held: give it back here (the exchange makes sure only one does).
    if (!handed || Failing()) held_.Release(slot);
    LeaveHeaders();
  }
  // The writer has been held up by the receiver for this many messages.
  if (!handed) Fail("the MIDI port does not take the song's messages");
  return !failed_.load();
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
    if (Failing() || dropGen_.load() != writingGen_.load()) return false;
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
  ReleaseAllHeaders();
  AnswerDrop();
}

void AlsaSender::AnswerDrop() {
  const uint64_t gen = dropGen_.load();
  if (answeredGen_.load() == gen) return;  // no drop asked for: no lock
  // Records written before the drop are skipped unread; their headers
  // (and that of a message given up) are given back here, before
  // DropPending returns and a new message can take a place again.
  ReleaseAllHeaders();
  {
    std::lock_guard lock(dropMutex_);
    answeredGen_.store(gen);
  }
  dropCv_.notify_all();
}

bool AlsaSender::WriteNext() {
  AnswerDrop();
  if (Failing()) return false;
  if (!TryHoldWriter()) {
    // A producer writes directly (one try, no waiting); it wakes this
    // thread when it lets go.
    writerWaits_.store(true);
    if (!TryHoldWriter()) {
      Sleep(-1);
      return true;
    }
    writerWaits_.store(false);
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
  if (buffer_[0] != kNoTag) ReleaseHeader(buffer_[0]);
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
  if (!started_.load() || Failing()) return;
  Wake();
  // The message being written is given up at the writer's next pause; wait
  // for that briefly, so its header is back when Stop goes on.
  std::unique_lock lock(dropMutex_);
  dropCv_.wait_for(lock, kDropWait,
                   [this, gen] { return answeredGen_.load() >= gen || failed_.load(); });
}

void AlsaSender::Fail(std::string_view text) {
  failure_.Fail(text, false);  // the first text wins
  EnterHeaders();
  if ((headerGate_.fetch_or(kFailing) & kFailing) == 0) {
    held_.ReleaseAll();
    if (wakeFd_ >= 0) Wake();
  }
  LeaveHeaders();
}

void AlsaSender::LeaveHeaders() {
  // The last one out of a failure: every header is back and nobody touches
  // one again, so the failure may show.
  if (headerGate_.fetch_sub(1) == (kFailing | 1)) {
    failed_.store(true);
    failure_.Fail({});  // recorded before: this raises the signal, once
  }
}

void AlsaSender::ReleaseHeader(uint32_t slot) {
  EnterHeaders();
  held_.Release(slot);
  LeaveHeaders();
}

void AlsaSender::ReleaseAllHeaders() {
  EnterHeaders();
  held_.ReleaseAll();
  LeaveHeaders();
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
