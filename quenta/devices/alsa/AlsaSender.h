#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quenta/MidiDevice.h"
#include "quenta/devices/FailureLatch.h"
#include "quenta/devices/HeldHeaders.h"
#include "quenta/devices/OutRings.h"
#include "quenta/devices/alsa/AlsaSeam.h"
#include "quenta/devices/alsa/AlsaWriter.h"

// The sending side of an open ALSA port: messages from the player and the
// dialog, written out whole and in order per producer by one writer at a
// time (AlsaWriter: long messages paced, a full receiver waited for within
// a bound).
//  - Each producer hands over through its own lock-free ring, so neither
//    ever waits for the other, nor for the writer thread.
//  - A short message with nothing of its producer waiting is written on the
//    producer's own thread when no one else is writing (one try, never a
//    wait), which spares it the writer thread's wake-up; otherwise the
//    writer thread writes it.
//  - The writer thread sleeps on an eventfd, which producers write to: a
//    system call that never blocks and takes no lock a thread of ours holds.
class AlsaSender : private AlsaSeam {
 public:
  // 16 KiB take 5.2 s at MIDI wire speed: the longest dump worth holding
  // the song for.
  static constexpr std::size_t kMaxMessage = 16384;
  // Each producer's ring: some 40,000 short messages, minutes of a dense
  // song, or 64 of the longest dumps.
  static constexpr std::size_t kRingBytes = 1 << 20;

  explicit AlsaSender(AlsaPortSeam& port);
  ~AlsaSender() override;
  AlsaSender(const AlsaSender&) = delete;
  AlsaSender& operator=(const AlsaSender&) = delete;

  // Starts the writer thread; false (and `error` set) when it cannot.
  bool Start(const AlsaRoute& route, std::string& error);
  // Any producer thread; never allocates, locks or waits.
  bool Send(const uint8_t* bytes, std::size_t size, int64_t dueNs, Producer from,
            std::atomic<uint32_t>* done);
  // The dialog's thread, with the player stopped: drops what is waiting,
  // gives up the message being written at its next pause, and waits for
  // the writer to give back every header (bounded).
  void DropPending();
  // Writes out everything handed over, then ends the writer thread. A
  // receiver that stops taking fails the device after AlsaWriter::kStallNs,
  // which ends it too.
  void Close();
  // Any thread, lock-free: the first failure wins; its signal is raised once.
  void Fail(const std::string& text);
  bool Failed() const { return failed_.load(); }
  void SignalFailureTo(std::shared_ptr<FailureSignal> signal);
  std::string ErrorText() const { return failure_.Text(); }

 private:
  // AlsaSeam, for whoever writes.
  int Output(snd_seq_event_t& ev) override { return port_.Output(ev); }
  int ReceiverRoom() override { return port_.ReceiverRoom(); }
  int64_t Now() override { return port_.Now(); }
  bool Pause(int64_t ns) override;

  // Writes one record to `from`'s ring; false when it does not fit.
  bool Hand(Producer from, const uint8_t* bytes, std::size_t size, int64_t dueNs, uint32_t slot);
  void WriterLoop();
  // Writes the front message; false when the writer is to end.
  bool WriteNext();
  // Releases every header when a DropPending asked for it.
  void AnswerDrop();
  void Wake();
  // Sleeps until woken or `ns` (< 0: until woken) have passed.
  void Sleep(int64_t ns);
  bool TryHoldWriter();
  void ReleaseWriter();

  AlsaPortSeam& port_;
  std::unique_ptr<AlsaWriter> writer_;  // used only by the one holding writing_
  std::thread thread_;
  int wakeFd_ = -1;
  OutRings rings_{kRingBytes};
  HeldHeaders held_;
  static constexpr uint8_t kNoTag = 0xFF;  // a record that holds no header
  std::vector<uint8_t> staged_[2];         // each producer's record being made
  std::vector<uint8_t> buffer_;            // the writer's copy of the front record
  // Someone writes (the writer thread, or a producer writing directly); only
  // that thread uses writer_ meanwhile.
  std::atomic<bool> writing_{false};
  bool direct_ = false;               // the one writing is a producer: no waiting
  std::atomic<bool> started_{false};  // the writer thread runs: Send may hand over
  std::atomic<bool> closing_{false};
  std::atomic<bool> failed_{false};
  std::atomic<uint64_t> dropGen_{0};     // counts DropPending calls
  std::atomic<uint64_t> writingGen_{0};  // dropGen_ when the writer took its message
  // DropPending waits for the writer thread to answer; the player never
  // takes this lock.
  std::mutex dropMutex_;
  std::condition_variable dropCv_;
  uint64_t answeredGen_ = 0;
  FailureLatch failure_;
};
