#include "quenta/devices/alsa/AlsaWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {
bool Full(int rc) {
  return rc == -EAGAIN || rc == -ENOMEM;
}

// Cells an event takes in a receiver's queue: one, and the data of a
// variable-length event in further cells of an event's size.
int CellsOf(const snd_seq_event_t& ev) {
  if (!snd_seq_ev_is_variable(&ev)) return 1;
  constexpr unsigned kCell = sizeof(snd_seq_event_t);
  return 1 + static_cast<int>((ev.data.ext.len + kCell - 1) / kCell);
}

// Left for other senders (the system's announcements) in a receiver's queue.
constexpr int kSpareCells = 4;
}  // namespace

AlsaWriter::AlsaWriter(AlsaSeam& seam, AlsaRoute route) : seam_(seam), route_(route) {
  if (snd_midi_event_new(16, &encoder_) < 0) encoder_ = nullptr;
}

AlsaWriter::~AlsaWriter() {
  if (encoder_ != nullptr) snd_midi_event_free(encoder_);
}

AlsaWriter::Result AlsaWriter::Write(const uint8_t* bytes, std::size_t size) {
  if (size == 0) return Result::kSent;
  return bytes[0] == 0xF0 ? WriteSysEx(bytes, size) : WriteShort(bytes, size);
}

bool AlsaWriter::AwaitWire() {
  const int64_t aheadNs = static_cast<int64_t>(kAheadBytes) * kWireNsPerByte;
  const int64_t wait = wireFreeNs_ - aheadNs - seam_.Now();
  return wait <= 0 || seam_.Pause(wait);
}

AlsaWriter::Result AlsaWriter::WriteSysEx(const uint8_t* bytes, std::size_t size) {
  for (std::size_t at = 0; at < size; at += kChunkBytes) {
    const std::size_t n = std::min(kChunkBytes, size - at);
    Result result = Result::kDropped;
    if (AwaitWire()) {
      snd_seq_event_t ev;
      snd_seq_ev_clear(&ev);
      snd_seq_ev_set_sysex(&ev, static_cast<unsigned>(n), const_cast<uint8_t*>(bytes + at));
      result = Put(ev, false);
    }
    if (result == Result::kDropped && at > 0) EndCutSysEx();
    if (result != Result::kSent) return result;
    Account(n);
  }
  return Result::kSent;
}

void AlsaWriter::EndCutSysEx() {
  // An end byte closes the message at the keyboard, so that what follows is
  // not read as part of it. One try: the message is being given up, nothing
  // waits for a busy receiver now.
  static uint8_t end = 0xF7;
  snd_seq_event_t ev;
  snd_seq_ev_clear(&ev);
  snd_seq_ev_set_sysex(&ev, 1, &end);
  snd_seq_ev_set_source(&ev, static_cast<unsigned char>(route_.linkPort));
  snd_seq_ev_set_dest(&ev, static_cast<unsigned char>(route_.destClient),
                      static_cast<unsigned char>(route_.destPort));
  snd_seq_ev_set_direct(&ev);
  if (seam_.Output(ev) < 0) {
    // Nothing more can be done: the receiver is full or gone.
  }
}

AlsaWriter::Result AlsaWriter::WriteShort(const uint8_t* bytes, std::size_t size) {
  // One short message, or several in a row (running status allowed).
  snd_midi_event_reset_encode(encoder_);
  std::size_t at = 0;
  while (at < size) {
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    const long used =
        snd_midi_event_encode(encoder_, bytes + at, static_cast<long>(size - at), &ev);
    // Bytes that start no message: the control lets none through, and one
    // bad message is no reason to fail the device.
    if (used <= 0) return Result::kDropped;
    at += static_cast<std::size_t>(used);
    if (ev.type == SND_SEQ_EVENT_NONE) continue;
    const Result result = Put(ev, true);
    if (result != Result::kSent) return result;
  }
  Account(size);
  return Result::kSent;
}

AlsaWriter::Result AlsaWriter::Put(snd_seq_event_t& ev, bool meter) {
  snd_seq_ev_set_direct(&ev);
  // Addressed to the chosen port itself rather than through a subscription:
  // the kernel then says when that port is full, and the subscribers of
  // Volbren's port are not written twice while it waits.
  snd_seq_ev_set_source(&ev, static_cast<unsigned char>(route_.linkPort));
  snd_seq_ev_set_dest(&ev, static_cast<unsigned char>(route_.destClient),
                      static_cast<unsigned char>(route_.destPort));
  const int cells = CellsOf(ev);
  int64_t waitingSince = -1;
  for (;;) {
    if (HasRoom(cells)) {
      // A port without a queue is a wire: wait for it (and not for a stall).
      if (meter && room_ == kNoQueue && !AwaitWire()) return Result::kDropped;
      const int rc = seam_.Output(ev);
      if (rc >= 0) break;
      if (!Full(rc)) {
        SetError("ALSA write failed: ", snd_strerror(rc));
        return Result::kFailed;
      }
    }
    const int64_t now = seam_.Now();
    if (waitingSince < 0) waitingSince = now;
    if (now - waitingSince >= kStallNs) {
      SetError("the MIDI port has taken nothing for 2 s", "");
      return Result::kFailed;
    }
    if (!seam_.Pause(kRetryNs)) return Result::kDropped;
  }
  if (room_ >= 0) room_ -= cells;
  // Monitors subscribed to Volbren's port get a copy. One that does not keep
  // up loses it: the keyboard never waits for a monitor.
  snd_seq_ev_set_source(&ev, static_cast<unsigned char>(route_.ownPort));
  snd_seq_ev_set_subs(&ev);
  if (seam_.Output(ev) < 0) {
    // Refused by a subscriber (full or gone); the keyboard has its copy.
  }
  return Result::kSent;
}

bool AlsaWriter::HasRoom(int cells) {
  if (room_ == kNoQueue || room_ >= cells + kSpareCells) return true;
  const int room = seam_.ReceiverRoom();
  // A failed question (the client is going) leaves the answer to the write.
  room_ = room < 0 ? kNoQueue : room;
  return room_ == kNoQueue || room_ >= cells + kSpareCells;
}

void AlsaWriter::SetError(const char* what, const char* why) {
  std::snprintf(error_.data(), error_.size(), "%s%s", what, why);
}

void AlsaWriter::Account(std::size_t bytes) {
  wireFreeNs_ = std::max(wireFreeNs_, seam_.Now()) + static_cast<int64_t>(bytes) * kWireNsPerByte;
}
