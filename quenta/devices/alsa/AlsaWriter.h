#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "quenta/devices/alsa/AlsaSeam.h"

// Writes one whole MIDI message as sequencer events, for whoever holds the
// device's writer (its thread, or a producer writing directly, which never
// waits: AlsaSeam::Pause then says no at once).
//  - Every byte is metered against a 31,250-baud wire: a write waits while
//    more than kAheadBytes are still to leave it. A port that keeps no queue
//    of its own (a kernel driver: USB, a MIDI interface) is such a wire with
//    a finite buffer, and the kernel drops what overflows it while the write
//    succeeds; a keyboard on a MIDI cable behind it buffers little more.
//    System exclusive is metered on every port; a user client's queue
//    (below) says itself when it is full, so short messages to it are not.
//  - System exclusive goes out in events of kChunkBytes: a raw MIDI port
//    takes such an event whole or not at all, so a refused one can be sent
//    again without doubling bytes.
//  - A full receiver is waited for, asked again every kRetryNs: a user
//    client before its queue overflows (AlsaSeam::ReceiverRoom), a kernel
//    driver when it refuses (EAGAIN, ENOMEM). One that takes nothing for
//    kStallNs has failed.
class AlsaWriter {
 public:
  static constexpr std::size_t kChunkBytes = 32;
  static constexpr std::size_t kAheadBytes = 256;
  // 10 bits a byte at 31,250 baud.
  static constexpr int64_t kWireNsPerByte = 320'000;
  // Long enough for a receiver that is briefly descheduled or a keyboard
  // busy loading a style; short enough that a hung receiver is reported
  // while the performer can still act.
  static constexpr int64_t kStallNs = 2'000'000'000;
  static constexpr int64_t kRetryNs = 1'000'000;

  enum class Result { kSent, kDropped, kFailed };

  AlsaWriter(AlsaSeam& seam, AlsaRoute route);
  ~AlsaWriter();
  AlsaWriter(const AlsaWriter&) = delete;
  AlsaWriter& operator=(const AlsaWriter&) = delete;

  // False when the encoder could not be made (out of memory).
  bool Ready() const { return encoder_ != nullptr; }
  Result Write(const uint8_t* bytes, std::size_t size);
  // Why the last kFailed happened. Kept in place: a producer writing
  // directly may fail, and must not allocate.
  const char* ErrorText() const { return error_.data(); }

 private:
  Result WriteSysEx(const uint8_t* bytes, std::size_t size);
  Result WriteShort(const uint8_t* bytes, std::size_t size);
  // Ends a system exclusive message given up after part of it went out.
  void EndCutSysEx();
  // Writes one event to the chosen port (retrying while it is full; first
  // waiting for the wire when `meter` and the port keeps no queue), then to
  // Volbren's subscribers.
  Result Put(snd_seq_event_t& ev, bool meter);
  // The receiver's queue has room for `cells` more (always, when it has none).
  bool HasRoom(int cells);
  // Waits until the wire has room for the next write; false when the wait
  // is cut short (or not allowed).
  bool AwaitWire();
  void Account(std::size_t bytes);
  void SetError(const char* what, const char* why);

  AlsaSeam& seam_;
  AlsaRoute route_;
  snd_midi_event_t* encoder_ = nullptr;
  // When the bytes written so far will have left a MIDI wire.
  int64_t wireFreeNs_ = 0;
  // Free cells known to be in the receiver's queue: it only grows behind
  // the writer's back, so it is asked again only when it runs short.
  static constexpr int kRoomUnknown = -2;
  static constexpr int kNoQueue = -1;
  int room_ = kRoomUnknown;
  std::array<char, 128> error_{};
};
