#include "quenta/QuentaControlImpl.h"

#include <algorithm>

#include "quenta/MidiBytes.h"

namespace {
// Run id of errors of dialog-thread calls, which no run owns.
constexpr uint64_t kNoRun = 0;
}  // namespace

QuentaControlImpl::QuentaControlImpl(std::unique_ptr<DialogWatch> watch,
                                     std::vector<std::unique_ptr<MidiBackend>> backends,
                                     std::shared_ptr<PlayerClock> clock)
    : watch_(std::move(watch)),
      backends_(std::move(backends)),
      clock_(std::move(clock)),
      player_(*clock_) {
  if (watch_) watch_->Watch(events_->Fd(), [this] { RunPendingEvents(); });
}

QuentaControlImpl::~QuentaControlImpl() {
  sink_ = nullptr;
  CloseDev();
  watch_.reset();  // no callback may reach this object any more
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

void QuentaControlImpl::SetTempoOfs(int16_t percent) {
  if (tagInHand_.active)
    player_.SetTempoFrom(percent, tagInHand_.dueNs, tagInHand_.timeMs);
  else
    player_.SetTempoOfs(percent);
}

void QuentaControlImpl::PostError(int16_t code, std::string text) {
  dialogErrors_.push_back({code, std::move(text)});
  events_->Signal();
}

void QuentaControlImpl::RunPendingEvents() {
  // A handler that runs a nested loop must not see events out of order.
  if (running_events_) return;
  running_events_ = true;
  events_->Acknowledge();
  // A device that failed on its own raised the signal: report it now.
  if (output_ && !failed_.load() && output_->Failed()) NoteFailure(Producer::kDialog, kNoRun);
  for (;;) {
    if (!dialogErrors_.empty()) {
      DialogError error = std::move(dialogErrors_.front());
      dialogErrors_.pop_front();
      if (sink_ != nullptr) sink_->OnError(error.code, error.text);
      continue;
    }
    PlayedEvent event;
    if (!events_->Next(event)) break;
    DeliverPlayed(event);
  }
  running_events_ = false;
}

void QuentaControlImpl::DeliverPlayed(const PlayedEvent& event) {
  // Events of a stopped run are dropped (the handlers may stop this one),
  // but not a failure: that is reported whenever it happened.
  if (sink_ == nullptr || (event.run != run_ && event.kind != PlayedEvent::Kind::kError)) return;
  switch (event.kind) {
    case PlayedEvent::Kind::kTag: {
      int32_t tag = event.tag;
      tagInHand_ = {true, event.dueNs, event.timeMs};
      sink_->OnTagPlayed(tag);
      tagInHand_.active = false;
      break;
    }
    case PlayedEvent::Kind::kEnd:
      sink_->OnPlayEnd();
      break;
    case PlayedEvent::Kind::kError: {
      int16_t code = event.code;
      std::string text = output_ ? output_->ErrorText() : std::string("MIDI device failed");
      sink_->OnError(code, text);
      break;
    }
  }
}

void QuentaControlImpl::OpenDev() {
  CloseDev();
  if (devIndex_ < 0 || devIndex_ >= static_cast<int>(ports_.size())) {
    PostError(kErrOpen, "No MIDI device " + std::to_string(devIndex_));
    return;
  }
  const Port& port = ports_[static_cast<std::size_t>(devIndex_)];
  std::string error;
  output_ = port.backend->Open(port.info, error);
  if (!output_) {
    PostError(kErrOpen, "Cannot open " + port.info.name + ": " + error);
    return;
  }
  failed_ = false;
  output_->SignalFailureTo(events_);
  lastHandle_ = lastHandle_ == INT32_MAX ? 1 : lastHandle_ + 1;
  handle_ = lastHandle_;
}

void QuentaControlImpl::CloseDev() {
  // What Stop sent just before stays: Close delivers it.
  HaltRun();
  schedule_.clear();
  if (output_) {
    output_->SignalFailureTo(nullptr);
    output_->Close();
    output_.reset();
  }
  handle_ = 0;
  failed_ = false;
}

void QuentaControlImpl::Play() {
  HaltRun();
  const uint64_t run = run_;
  if (!output_ || failed_.load()) {
    PostError(kErrNoDevice, "No MIDI device open");
    return;
  }
  std::vector<ScheduledMsg> msgs = schedule_;
  std::stable_sort(msgs.begin(), msgs.end(), [](const ScheduledMsg& a, const ScheduledMsg& b) {
    return a.timeMs < b.timeMs;
  });
  output_->PlayStarts(clock_->Now());
  Player::Hooks hooks;
  // The output outlives the run: CloseDev halts the run first.
  hooks.leadNs = [output = output_.get()] { return output->LeadNs(); };
  hooks.send = [this, run](const ScheduledMsg& msg, int64_t dueNs) {
    uint8_t bytes[3];
    const std::size_t size = midibytes::EncodeShort(msg.status, msg.data1, msg.data2, bytes);
    if (size == 0) return true;  // tag carriers and non-messages only raise their tag
    return Deliver(bytes, size, dueNs, Producer::kPlayer, nullptr, run);
  };
  hooks.tagPlayed = [this, run](const ScheduledMsg& msg, int64_t dueNs) {
    PlayedEvent event;
    event.kind = PlayedEvent::Kind::kTag;
    event.tag = msg.tag;
    event.run = run;
    event.dueNs = dueNs;
    event.timeMs = msg.timeMs;
    events_->Post(event);
  };
  hooks.playEnd = [this, run] {
    PlayedEvent event;
    event.kind = PlayedEvent::Kind::kEnd;
    event.run = run;
    events_->Post(event);
  };
  player_.Start(std::move(msgs), std::move(hooks));
}

void QuentaControlImpl::StopPlay() {
  // A run cut short leaves a backlog in the device (after a stall, all of
  // it late): drop it, so that what Stop sends next is heard at once. A run
  // that ended by itself handed over its last messages on time: they stay.
  if (HaltRun() && output_) output_->DropPending();
  schedule_.clear();
}

bool QuentaControlImpl::HaltRun() {
  const bool cut = player_.Stop();
  // Events of the stopped run that are still on their way are dropped when
  // they reach the dialog's thread; the next run gets a new id.
  ++run_;
  return cut;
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
  NoteFailure(from, run);
  return false;
}

void QuentaControlImpl::NoteFailure(Producer from, uint64_t run) {
  if (failed_.exchange(true)) return;
  if (from == Producer::kPlayer) {
    PlayedEvent event;
    event.kind = PlayedEvent::Kind::kError;
    event.code = kErrWrite;
    event.run = run;
    events_->Post(event);
  } else {
    PostError(kErrWrite, output_->ErrorText());
  }
}

bool QuentaControlImpl::HandleIsOpen(int32_t handle) {
  if (handle == 0 || handle != handle_ || !output_ || failed_.load()) return false;
  // A device that failed on its own (server gone) is reported on first notice.
  if (output_->Failed()) {
    NoteFailure(Producer::kDialog, kNoRun);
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
