#include "quenta/QuentaControlImpl.h"

#include <algorithm>

#include "quenta/MidiBytes.h"

namespace {
// Events of this run id are not tied to a run (errors of dialog-thread calls).
constexpr uint64_t kNoRun = 0;
}  // namespace

QuentaControlImpl::QuentaControlImpl(PostToDialog post,
                                     std::vector<std::unique_ptr<MidiBackend>> backends,
                                     std::shared_ptr<PlayerClock> clock)
    : post_(std::move(post)),
      backends_(std::move(backends)),
      clock_(std::move(clock)),
      player_(*clock_) {}

QuentaControlImpl::~QuentaControlImpl() {
  gate_->sink = nullptr;
  CloseDev();
}

void QuentaControlImpl::SetEventSink(QuentaEvents* sink) {
  gate_->sink = sink;
}

std::string QuentaControlImpl::GetDevName() const {
  if (devIndex_ < 0 || devIndex_ >= static_cast<int>(ports_.size())) return {};
  return ports_[static_cast<std::size_t>(devIndex_)].info.name;
}

int16_t QuentaControlImpl::GetDevCount() {
  ports_.clear();
  for (auto& backend : backends_) {
    for (PortInfo& info : backend->ListPorts()) ports_.push_back({backend.get(), std::move(info)});
  }
  const std::size_t limit = 32767;
  if (ports_.size() > limit) ports_.resize(limit);
  return static_cast<int16_t>(ports_.size());
}

int32_t QuentaControlImpl::GetDevHandle() const {
  return failed_.load() || (output_ && output_->Failed()) ? 0 : handle_;
}

void QuentaControlImpl::PostError(uint64_t run, int16_t code, std::string text) {
  post_([gate = gate_, run, code, text = std::move(text)]() mutable {
    if (run != kNoRun && gate->run.load() != run) return;
    if (QuentaEvents* sink = gate->sink.load()) sink->OnError(code, text);
  });
}

void QuentaControlImpl::OpenDev() {
  CloseDev();
  if (devIndex_ < 0 || devIndex_ >= static_cast<int>(ports_.size())) {
    PostError(kNoRun, kErrOpen, "No MIDI device " + std::to_string(devIndex_));
    return;
  }
  const Port& port = ports_[static_cast<std::size_t>(devIndex_)];
  std::string error;
  output_ = port.backend->Open(port.info, error);
  if (!output_) {
    PostError(kNoRun, kErrOpen, "Cannot open " + port.info.name + ": " + error);
    return;
  }
  failed_ = false;
  lastHandle_ = lastHandle_ == INT32_MAX ? 1 : lastHandle_ + 1;
  handle_ = lastHandle_;
  // A device that fails while idle (unplugged) is reported at once. Close
  // ends the device's threads before the control goes.
  output_->SetFailureHook([this] { NoteFailure(kNoRun); });
}

void QuentaControlImpl::CloseDev() {
  StopPlay();
  schedule_.clear();
  if (output_) {
    output_->Close();
    output_.reset();
  }
  handle_ = 0;
  failed_ = false;
}

void QuentaControlImpl::Play() {
  HaltRun();
  const uint64_t run = gate_->run.load();
  if (!output_ || failed_.load()) {
    PostError(run, kErrNoDevice, "No MIDI device open");
    return;
  }
  std::vector<ScheduledMsg> msgs = schedule_;
  std::stable_sort(msgs.begin(), msgs.end(), [](const ScheduledMsg& a, const ScheduledMsg& b) {
    return a.timeMs < b.timeMs;
  });
  output_->PlayStarts(clock_->Now());
  Player::Hooks hooks;
  hooks.send = [this, run](const ScheduledMsg& msg, int64_t dueNs) {
    uint8_t bytes[3];
    const std::size_t size = midibytes::EncodeShort(msg.status, msg.data1, msg.data2, bytes);
    if (size == 0) return true;  // tag carriers and non-messages only raise their tag
    return Deliver(bytes, size, dueNs, Producer::kPlayer, nullptr, run);
  };
  hooks.tagPlayed = [this, run](int32_t tag) {
    post_([gate = gate_, run, tag]() mutable {
      if (gate->run.load() != run) return;
      if (QuentaEvents* sink = gate->sink.load()) sink->OnTagPlayed(tag);
    });
  };
  hooks.playEnd = [this, run] {
    post_([gate = gate_, run] {
      if (gate->run.load() != run) return;
      if (QuentaEvents* sink = gate->sink.load()) sink->OnPlayEnd();
    });
  };
  player_.Start(std::move(msgs), std::move(hooks));
}

void QuentaControlImpl::StopPlay() {
  HaltRun();
  schedule_.clear();
}

void QuentaControlImpl::HaltRun() {
  player_.Stop();
  // Events of the stopped run that are still on their way are dropped when
  // they reach the dialog's thread; the next run gets a new id.
  gate_->run.fetch_add(1);
}

void QuentaControlImpl::SendMsg() {
  if (!output_) return;
  uint8_t bytes[3];
  const std::size_t size =
      midibytes::EncodeShort(staged_.status, staged_.data1, staged_.data2, bytes);
  if (size == 0) return;
  Deliver(bytes, size, clock_->Now(), Producer::kDialog, nullptr, kNoRun);
}

bool QuentaControlImpl::Deliver(const uint8_t* bytes, std::size_t size, int64_t dueNs,
                                Producer from, std::atomic<uint32_t>* done, uint64_t run) {
  // A failed device behaves as closed: it was reported once, and nothing
  // more goes to it.
  if (failed_.load()) return false;
  if (output_->Send(bytes, size, dueNs, from, done)) return true;
  NoteFailure(run);
  return false;
}

void QuentaControlImpl::NoteFailure(uint64_t run) {
  if (!failed_.exchange(true)) PostError(run, kErrWrite, output_->ErrorText());
}

bool QuentaControlImpl::HandleIsOpen(int32_t handle) {
  if (handle == 0 || handle != handle_ || !output_ || failed_.load()) return false;
  // A device that failed on its own (server gone) is reported on first notice.
  if (output_->Failed()) {
    NoteFailure(kNoRun);
    return false;
  }
  return true;
}

namespace {
bool StillHeld(uint32_t flags) {
  return (flags & midiout::kInQueue) != 0 && (flags & midiout::kDone) == 0;
}

// A long message the device can carry whole: it begins with a status byte, is
// not longer than the device takes, and a system-exclusive one ends with F7
// and holds only data bytes between.
bool Sendable(const uint8_t* data, uint32_t length, std::size_t limit) {
  if (data[0] < 0x80 || length > limit) return false;
  if (data[0] != 0xF0) return true;
  if (length < 2 || data[length - 1] != 0xF7) return false;
  for (uint32_t i = 1; i + 1 < length; ++i)
    if (data[i] >= 0x80) return false;
  return true;
}
}  // namespace

int QuentaControlImpl::PrepareHeader(int32_t handle, MidiHdr* hdr) {
  if (!HandleIsOpen(handle)) return midiout::kInvalidHandle;
  if (hdr == nullptr || hdr->data == nullptr || hdr->length == 0) return midiout::kInvalidParam;
  if (StillHeld(hdr->flags.load())) return midiout::kStillPlaying;
  hdr->flags.store(midiout::kPrepared);
  return midiout::kNoError;
}

int QuentaControlImpl::LongMsg(int32_t handle, MidiHdr* hdr) {
  if (!HandleIsOpen(handle)) return midiout::kInvalidHandle;
  if (hdr == nullptr || hdr->data == nullptr || hdr->length == 0) return midiout::kInvalidParam;
  const uint32_t flags = hdr->flags.load();
  if ((flags & midiout::kPrepared) == 0) return midiout::kUnprepared;
  if (StillHeld(flags)) return midiout::kStillPlaying;
  if (!Sendable(hdr->data, hdr->length, output_->MaxMessageBytes())) return midiout::kInvalidParam;
  hdr->flags.store(midiout::kPrepared | midiout::kInQueue);
  if (!Deliver(hdr->data, hdr->length, clock_->Now(), Producer::kDialog, &hdr->flags, kNoRun)) {
    hdr->flags.store(midiout::kPrepared);
    return midiout::kDeviceError;
  }
  return midiout::kNoError;
}

int QuentaControlImpl::UnprepareHeader(int32_t handle, MidiHdr* hdr) {
  if (hdr == nullptr) return midiout::kInvalidParam;
  // A device that has closed or failed gave back every header it held (done
  // set, no longer in its queue) and touches none again: the header is the
  // caller's, whatever its flags say.
  if (!HandleIsOpen(handle)) return midiout::kInvalidHandle;
  const uint32_t flags = hdr->flags.load();
  if (StillHeld(flags)) return midiout::kStillPlaying;
  hdr->flags.store(flags & ~(midiout::kPrepared | midiout::kInQueue));
  return midiout::kNoError;
}
