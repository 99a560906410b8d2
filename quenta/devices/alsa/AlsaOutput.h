#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "quenta/MidiDevice.h"
#include "quenta/devices/alsa/AlsaSeam.h"
#include "quenta/devices/alsa/AlsaSender.h"

// One open ALSA sequencer port.
//  - Sending (AlsaSender): each producer hands its messages over without a
//    lock, and a writer thread of the device writes them out. Neither the
//    player nor the dialog ever waits for a busy receiver or for each other.
//  - A watcher thread reads the sequencer's announce port and fails the
//    device as soon as the chosen port goes away, playing or idle.
class AlsaOutput : public MidiOutput, private AlsaPortSeam {
 public:
  static constexpr std::size_t kMaxMessage = AlsaSender::kMaxMessage;

  AlsaOutput() = default;
  ~AlsaOutput() override;

  bool Open(const PortInfo& port, std::string& error);

  bool Send(const uint8_t* bytes, std::size_t size, int64_t dueNs, Producer from,
            std::atomic<uint32_t>* done) override {
    return sender_.Send(bytes, size, dueNs, from, done);
  }
  std::size_t MaxMessageBytes() const override { return kMaxMessage; }
  void DropPending() override { sender_.DropPending(); }
  void Close() override;
  bool Failed() const override { return sender_.Failed(); }
  void SignalFailureTo(std::shared_ptr<FailureSignal> signal) override {
    sender_.SignalFailureTo(std::move(signal));
  }
  std::string ErrorText() const override { return sender_.ErrorText(); }

 private:
  // AlsaPortSeam, for the sender.
  int Output(snd_seq_event_t& ev) override;
  int ReceiverRoom() override;
  int64_t Now() override;

  bool OpenWatch(std::string& error);
  void WatchLoop();
  void CloseHandles();

  snd_seq_t* seq_ = nullptr;    // the sender's
  int seqFd_ = -1;              // seq_'s file
  snd_seq_t* watch_ = nullptr;  // the watcher's: announcements
  int stopFd_ = -1;             // wakes the watcher to end
  AlsaRoute route_;
  AlsaSender sender_{static_cast<AlsaPortSeam&>(*this)};
  std::thread watchThread_;
};
