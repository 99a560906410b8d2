#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "quenta/DialogWatch.h"
#include "quenta/EventHandOver.h"
#include "quenta/MidiDevice.h"
#include "quenta/Player.h"
#include "quenta/PlayerClock.h"
#include "quenta/QuentaControl.h"

// The scheduling control over a set of MIDI systems and a clock. Every
// method is called on the dialog's thread; the player runs on its own and
// hands its events over through a preallocated ring.
class QuentaControlImpl : public QuentaControl {
 public:
  // Error codes handed to QuentaEvents::OnError.
  static constexpr int16_t kErrOpen = 1;      // the device cannot be opened
  static constexpr int16_t kErrWrite = 2;     // the device failed while in use
  static constexpr int16_t kErrNoDevice = 3;  // Play with no device open

  QuentaControlImpl(std::unique_ptr<DialogWatch> watch,
                    std::vector<std::unique_ptr<MidiBackend>> backends,
                    std::shared_ptr<PlayerClock> clock);
  ~QuentaControlImpl() override;

  void SetEventSink(QuentaEvents* sink) override { sink_ = sink; }

  int16_t GetDevIndex() const override { return devIndex_; }
  void SetDevIndex(int16_t index) override { devIndex_ = index; }
  std::string GetDevName() const override;
  int16_t GetDevCount() override;
  int32_t GetDevHandle() const override;

  void SetMsgStatus(int16_t v) override { staged_.status = v; }
  void SetMsgData1(int16_t v) override { staged_.data1 = v; }
  void SetMsgData2(int16_t v) override { staged_.data2 = v; }
  void SetMsgTimeMs(int32_t v) override { staged_.timeMs = v; }
  void SetMsgTag(int32_t v) override { staged_.tag = v; }
  void SetTempoOfs(int16_t percent) override;

  void OpenDev() override;
  void CloseDev() override;
  void Play() override;
  void StopPlay() override;
  void QueueMsg() override { schedule_.push_back(staged_); }
  void SendMsg() override;

  int PrepareHeader(int32_t handle, MidiHdr* hdr) override;
  int LongMsg(int32_t handle, MidiHdr* hdr) override;
  int UnprepareHeader(int32_t handle, MidiHdr* hdr) override;

  // Runs every event waiting for the dialog's thread, in order. The watch
  // calls it when the hand-over's descriptor is readable.
  void RunPendingEvents();

 private:
  struct Port {
    MidiBackend* backend;
    PortInfo info;
  };
  struct DialogError {
    int16_t code;
    std::string text;
  };
  // The tag being handled, while its handler runs: a tempo change made there
  // takes effect from the time that tag was due.
  struct TagInHand {
    bool active = false;
    int64_t dueNs = 0;
    int32_t timeMs = 0;
  };

  // Stops the player; events of its run still on their way are dropped.
  // True when it cut a run short.
  bool HaltRun();
  // An error of a call made on the dialog's thread, delivered from its loop.
  void PostError(int16_t code, std::string text);
  // Sends one message on the open device; reports a failure once.
  bool Deliver(const uint8_t* bytes, std::size_t size, int64_t dueNs, Producer from,
               std::atomic<uint32_t>* done, uint64_t run);
  // Reports a device failure once, from the thread `from` names.
  void NoteFailure(Producer from, uint64_t run);
  // `handle` names the open device and that device works.
  bool HandleIsOpen(int32_t handle);
  void DeliverPlayed(const PlayedEvent& event);

  std::unique_ptr<DialogWatch> watch_;
  std::vector<std::unique_ptr<MidiBackend>> backends_;
  std::shared_ptr<PlayerClock> clock_;
  std::shared_ptr<EventHandOver> events_ = std::make_shared<EventHandOver>();
  Player player_;
  QuentaEvents* sink_ = nullptr;
  uint64_t run_ = 0;  // id of the current run; events of others are dropped
  std::deque<DialogError> dialogErrors_;
  TagInHand tagInHand_;
  bool running_events_ = false;

  std::vector<Port> ports_;
  int16_t devIndex_ = 0;
  std::unique_ptr<MidiOutput> output_;
  int32_t handle_ = 0;      // DevHandle of the open device, 0 when none
  int32_t lastHandle_ = 0;  // every open gets a new handle
  std::atomic<bool> failed_{false};

  ScheduledMsg staged_;
  std::vector<ScheduledMsg> schedule_;
};
