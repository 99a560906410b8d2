#pragma once

#include <cstdint>

#include "quenta/MidiDevice.h"
#include "quenta/SpscRing.h"

// What the player thread reports to the dialog's thread.
struct PlayedEvent {
  enum class Kind : uint8_t { kTag, kEnd, kError };
  Kind kind = Kind::kTag;
  int16_t code = 0;    // kError
  int32_t tag = 0;     // kTag
  uint64_t run = 0;    // the run it belongs to
  int64_t dueNs = 0;   // kTag: when its message was due on the player's clock
  int32_t timeMs = 0;  // kTag: its message's schedule time
};

// The player's events on their way to the dialog's thread: a preallocated
// ring and an eventfd that the dialog's loop watches. Posting neither
// allocates nor locks; a full ring drops tags, never the end or an error,
// for which room is always kept.
class EventHandOver : public FailureSignal {
 public:
  EventHandOver();
  ~EventHandOver() override;
  EventHandOver(const EventHandOver&) = delete;
  EventHandOver& operator=(const EventHandOver&) = delete;

  // The descriptor the dialog's loop watches; -1 when none could be made
  // (the dialog then learns of events only when it polls).
  int Fd() const { return fd_; }

  // Player thread. False when a tag found the ring full.
  bool Post(const PlayedEvent& event);
  // Any thread: wakes the dialog's loop without an event (for its own
  // events, or to have it look at the device).
  void Signal();
  void Raise() override { Signal(); }
  // Dialog's thread: clears the descriptor's readiness.
  void Acknowledge();
  // Dialog's thread: the next event, false when none is waiting.
  bool Next(PlayedEvent& out) { return ring_.Pop(out); }

 private:
  static constexpr std::size_t kCapacity = 1024;
  static constexpr std::size_t kKeptForEnd = 2;

  SpscRing<PlayedEvent> ring_{kCapacity};
  int fd_ = -1;
};
