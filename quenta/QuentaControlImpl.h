#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "quenta/MidiDevice.h"
#include "quenta/Player.h"
#include "quenta/PlayerClock.h"
#include "quenta/QuentaControl.h"

// The scheduling control over a set of MIDI systems and a clock. Every
// method is called on the dialog's thread; the player runs on its own.
class QuentaControlImpl : public QuentaControl {
 public:
  // Error codes handed to QuentaEvents::OnError.
  static constexpr int16_t kErrOpen = 1;      // the device cannot be opened
  static constexpr int16_t kErrWrite = 2;     // the device failed while in use
  static constexpr int16_t kErrNoDevice = 3;  // Play with no device open

  QuentaControlImpl(PostToDialog post, std::vector<std::unique_ptr<MidiBackend>> backends,
                    std::shared_ptr<PlayerClock> clock);
  ~QuentaControlImpl() override;

  void SetEventSink(QuentaEvents* sink) override;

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
  void SetTempoOfs(int16_t percent) override { player_.SetTempoOfs(percent); }

  void OpenDev() override;
  void CloseDev() override;
  void Play() override;
  void StopPlay() override;
  void QueueMsg() override { schedule_.push_back(staged_); }
  void SendMsg() override;

  int PrepareHeader(int32_t handle, MidiHdr* hdr) override;
  int LongMsg(int32_t handle, MidiHdr* hdr) override;
  int UnprepareHeader(int32_t handle, MidiHdr* hdr) override;

  // CPU time of the last finished run's player thread (for the benchmark).
  int64_t LastRunCpuNs() const { return player_.LastRunCpuNs(); }

 private:
  struct Port {
    MidiBackend* backend;
    PortInfo info;
  };
  // Shared with every posted event, so that an event of a stopped run (or of
  // a destroyed control) is dropped when it reaches the dialog's thread.
  struct Gate {
    std::atomic<uint64_t> run{0};
    std::atomic<QuentaEvents*> sink{nullptr};
  };

  // Stops the player; events of its run still on their way are dropped.
  void HaltRun();
  void PostError(uint64_t run, int16_t code, std::string text);
  // Sends one message on the open device; reports a failure once.
  bool Deliver(const uint8_t* bytes, std::size_t size, int64_t dueNs, Producer from,
               std::atomic<uint32_t>* done, uint64_t run);
  // Reports a device failure once, as an Error of run `run`.
  void NoteFailure(uint64_t run);
  // `handle` names the open device and that device works.
  bool HandleIsOpen(int32_t handle);

  PostToDialog post_;
  std::vector<std::unique_ptr<MidiBackend>> backends_;
  std::shared_ptr<PlayerClock> clock_;
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
  Player player_;

  std::vector<Port> ports_;
  int16_t devIndex_ = 0;
  std::unique_ptr<MidiOutput> output_;
  int32_t handle_ = 0;      // DevHandle of the open device, 0 when none
  int32_t lastHandle_ = 0;  // every open gets a new handle
  std::atomic<bool> failed_{false};

  ScheduledMsg staged_;
  std::vector<ScheduledMsg> schedule_;
};
