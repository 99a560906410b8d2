#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "quenta/devices/alsa/AlsaSeam.h"

// Writes one whole MIDI message as sequencer events. Runs on the device's
// writer thread only.
//  - System exclusive goes out in events of kChunkBytes: a raw MIDI port
//    takes such an event whole or not at all, so a refused one can be sent
//    again without doubling bytes. A chunk waits while more than kAheadBytes
//    are still to leave a 31,250-baud wire, so a keyboard on a MIDI cable
//    behind the port is never handed more than it can buffer.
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
  // Why the last kFailed happened.
  const std::string& ErrorText() const { return error_; }

 private:
  Result WriteSysEx(const uint8_t* bytes, std::size_t size);
  Result WriteShort(const uint8_t* bytes, std::size_t size);
  // Ends a system exclusive message given up after part of it went out.
  void EndCutSysEx();
  // Writes one event to the chosen port (retrying while it is full), then
  // to Volbren's subscribers.
  Result Put(snd_seq_event_t& ev);
  // The receiver's queue has room for `cells` more (always, when it has none).
  bool HasRoom(int cells);
  void Account(std::size_t bytes);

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
  std::string error_;
};
