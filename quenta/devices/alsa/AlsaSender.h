#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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
//    producer's own thread when no one else is writing and the wire has
//    room (one try, never a wait), which spares it the writer thread's
//    wake-up; otherwise the writer thread writes it, paced to the wire.
//  - The writer thread sleeps on an eventfd, which producers write to: a
//    system call that never blocks and takes no lock a thread of ours holds.
//  - Long messages' headers are given back before a failure shows: once
//    Failed() (or a Send's false) is seen, no thread of the device touches
//    a header again, and the owner may free it.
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
  // Any thread; lock-free, allocates nothing: the first failure wins. It
  // shows (Failed(), Send's false, the signal, raised once) as soon as no
  // thread touches a header any more; meanwhile Send drops what it is given.
  void Fail(std::string_view text);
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
  // One short message written on the producer's thread, or handed over.
  bool SendDirect(const uint8_t* bytes, std::size_t size, int64_t dueNs, Producer from);
  // Hands the message over to the writer thread, holding its header.
  bool SendQueued(const uint8_t* bytes, std::size_t size, int64_t dueNs, Producer from,
                  std::atomic<uint32_t>* done);
  void WriterLoop();
  // Writes the front message; false when the writer is to end.
  bool WriteNext();
  // Releases every header when a DropPending asked for it.
  void AnswerDrop();
  void Wake();
  // Sleeps until woken or `ns` (< 0: until woken) have passed.
  void Sleep(int64_t ns);
  bool TryHoldWriter();
  // Lets go of the writer; wakes the writer thread if it wanted it meanwhile.
  void ReleaseWriter();
  // Whoever touches a held header does so between these two; the last one
  // out of a failure makes it show.
  void EnterHeaders() { headerGate_.fetch_add(1); }
  void LeaveHeaders();
  void ReleaseHeader(uint32_t slot);
  void ReleaseAllHeaders();
  bool Failing() const { return (headerGate_.load() & kFailing) != 0; }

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
  // The writer thread found a producer writing and sleeps until it is done.
  std::atomic<bool> writerWaits_{false};
  bool direct_ = false;               // the one writing is a producer: no waiting
  std::atomic<bool> started_{false};  // the writer thread runs: Send may hand over
  std::atomic<bool> closing_{false};
  // kFailing once a failure is found, and the number of threads touching a
  // held header; the failure shows when they are all out.
  static constexpr uint32_t kFailing = 1U << 31;
  std::atomic<uint32_t> headerGate_{0};
  std::atomic<bool> failed_{false};      // the failure shows
  std::atomic<uint64_t> dropGen_{0};     // counts DropPending calls
  std::atomic<uint64_t> writingGen_{0};  // dropGen_ when the writer took its message
  // The last DropPending the writer thread answered. Compared without a
  // lock; DropPending waits on the mutex for a change, which the writer
  // takes only to answer one (the player never takes it).
  std::atomic<uint64_t> answeredGen_{0};
  std::mutex dropMutex_;
  std::condition_variable dropCv_;
  FailureLatch failure_;
};
