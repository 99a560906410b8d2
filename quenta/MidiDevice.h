#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Which thread hands a message to a device. Devices that need lock-free
// paths (JACK) keep one ring per producer.
enum class Producer { kPlayer, kDialog };

// Raised by a device, from any thread, when it fails on its own (server
// gone, port gone), so that the failure is reported at once, playing or not.
class FailureSignal {
 public:
  virtual ~FailureSignal() = default;
  virtual void Raise() = 0;
};

// One open MIDI output. Send may be called from the player thread and from
// the dialog thread at the same time; each message goes out whole.
// A done flag handed to Send is given back (kDone set, kInQueue cleared) when
// the bytes have gone out, and at the latest when the device fails or
// closes: a dead device holds no header, and touches none afterwards.
class MidiOutput {
 public:
  virtual ~MidiOutput() = default;
  // Hands one complete message over. `dueNs` is when it should sound, on the
  // player's clock (for messages sent at once: now). `done`, when given, gets
  // midiout::kDone once the bytes have gone out. Returns false when the
  // device has failed; ErrorText() then says why.
  virtual bool Send(const uint8_t* bytes, std::size_t size, int64_t dueNs, Producer from,
                    std::atomic<uint32_t>* done) = 0;
  // How long before its due time the player hands each message over. A
  // device that places messages by time needs them ahead (up to its longest
  // period); one that sends at once wants them at their due time (0).
  virtual int64_t LeadNs() const { return 0; }
  // The schedule starts playing at `startNs` (the monitor prints times from it).
  virtual void PlayStarts(int64_t /*startNs*/) {}
  // The longest message this device sends whole. The control refuses a longer
  // one before it reaches Send, so the caller keeps its header.
  virtual std::size_t MaxMessageBytes() const { return 16384; }
  // Drops everything handed over and not yet sent (Stop), and gives back every
  // header it held. Called from the dialog thread; what is sent after it goes
  // out ahead of anything still in flight.
  virtual void DropPending() {}
  // Delivers everything already handed over, then closes. Called once, from
  // the dialog thread, with the player stopped.
  virtual void Close() = 0;
  // True once the device has failed on its own (server gone, port gone),
  // even before a Send found out.
  virtual bool Failed() const { return false; }
  virtual std::string ErrorText() const = 0;
  // Where to raise a failure found on the device's own; a device that only
  // fails inside Send may ignore it.
  virtual void SignalFailureTo(std::shared_ptr<FailureSignal> /*signal*/) {}
};

struct PortInfo {
  std::string name;     // what the user sees
  std::string address;  // the backend's own key, kept apart from the name
};

// One MIDI system (ALSA, JACK, the monitor, ...): lists its ports and opens one.
class MidiBackend {
 public:
  virtual ~MidiBackend() = default;
  virtual std::vector<PortInfo> ListPorts() = 0;
  // Opens `port` if it still exists; returns null and sets `error` otherwise.
  virtual std::unique_ptr<MidiOutput> Open(const PortInfo& port, std::string& error) = 0;
};
