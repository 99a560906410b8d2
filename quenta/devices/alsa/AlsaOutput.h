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
#include "quenta/devices/alsa/AlsaSeam.h"
#include "quenta/devices/alsa/AlsaWriter.h"

// One open ALSA sequencer port.
//  - Send writes a short message at once when nothing is waiting and the
//    receiver has room; otherwise it queues a copy, and a writer thread of
//    the device writes the queue out in order (AlsaWriter). Neither the
//    player nor the dialog ever waits for a busy receiver.
//  - A watcher thread reads the sequencer's announce port and fails the
//    device as soon as the chosen port goes away, playing or idle.
// The queue's lock is never held across a system call, an allocation or a
// free: the dialog's thread holds it only to copy a message in.
class AlsaOutput : public MidiOutput, private AlsaSeam {
 public:
  // 16 KiB take 5.2 s at MIDI wire speed: the longest dump worth holding
  // the song for.
  static constexpr std::size_t kMaxMessage = 16384;
  // Short messages waiting at most; minutes of a dense song.
  static constexpr std::size_t kQueueMessages = 1 << 15;
  // Long messages (system exclusive) waiting at most.
  static constexpr std::size_t kQueueLongMessages = 256;

  AlsaOutput();
  ~AlsaOutput() override;

  bool Open(const PortInfo& port, std::string& error);

  bool Send(const uint8_t* bytes, std::size_t size, int64_t dueNs, Producer from,
            std::atomic<uint32_t>* done) override;
  std::size_t MaxMessageBytes() const override { return kMaxMessage; }
  void DropPending() override;
  void Close() override;
  bool Failed() const override { return failed_.load(); }
  void SignalFailureTo(std::shared_ptr<FailureSignal> signal) override;
  std::string ErrorText() const override;

 private:
  struct Slot {
    std::atomic<uint32_t>* done = nullptr;
    uint8_t bytes[3] = {};
    uint8_t size = 0;  // 0: the message is the next one in longs_
  };

  // AlsaSeam, for the writer thread.
  int Output(snd_seq_event_t& ev) override;
  int ReceiverRoom() override;
  int64_t Now() override;
  bool Pause(int64_t ns) override;

  bool OpenWatch(std::string& error);
  void WriterLoop();
  void WatchLoop();
  // Marks the device failed once: gives back every header, stops the
  // writer, and raises the failure signal.
  void Fail(const std::string& text);
  // Gives back the headers of everything queued; the caller holds mutex_.
  void ClearQueueLocked();
  // Queues a copy at the end, or `first` in line; false when full.
  // A long message's `body` is swapped into the queue; `body` then holds
  // what the slot held, for the caller to free after the lock.
  bool EnqueueLocked(const uint8_t* bytes, std::size_t size, std::atomic<uint32_t>* done,
                     std::vector<uint8_t>& body, bool first);
  bool QueueFull(std::atomic<uint32_t>* done);
  void GiveBackInFlight();
  void CloseHandles();

  snd_seq_t* seq_ = nullptr;    // the writer's
  int seqFd_ = -1;              // seq_'s file
  snd_seq_t* watch_ = nullptr;  // the watcher's: announcements
  int stopFd_ = -1;             // wakes the watcher to end
  AlsaRoute route_;
  std::unique_ptr<AlsaWriter> writer_;
  std::thread writerThread_;
  std::thread watchThread_;

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Slot> ring_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  // The long messages' bodies, in queue order: a ring of buffers allocated
  // and freed only off the lock (the player's short messages share it).
  std::vector<std::vector<uint8_t>> longs_;
  std::size_t longHead_ = 0;
  std::size_t longCount_ = 0;
  uint64_t dropGen_ = 0;     // counts DropPending calls
  uint64_t writingGen_ = 0;  // dropGen_ when the writer took its message
  // Someone writes (the writer thread, or a producer writing directly); only
  // that thread uses writer_ meanwhile.
  bool writing_ = false;
  bool direct_ = false;  // the one writing is a producer: no waiting
  bool closing_ = false;
  std::atomic<bool> failed_{false};  // set under mutex_, for the waits on cv_
  FailureLatch failure_;             // the text and the signal
  // The header of the message being written; whoever exchanges it out first
  // (the writer when done, or a failure) gives it back.
  std::atomic<std::atomic<uint32_t>*> inFlight_{nullptr};
};
