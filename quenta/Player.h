#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "quenta/PlayerClock.h"

struct ScheduledMsg {
  int16_t status = 0, data1 = 0, data2 = 0;
  int32_t timeMs = 0;
  int32_t tag = 0;
};

// Speed factor of a tempo offset: 1 + p/100 at or above 0, 1 + p/200 below.
double SpeedOf(int percent);

// Plays one schedule on a thread of its own. Every message is due at an
// absolute time: the schedule position of the last tempo change, reached at
// its own clock time, plus the distance to the message at that speed. A
// message found late goes out at once and moves nothing after it. Messages
// are handed to the device a fixed lead ahead of their due time; tags and the
// end are reported at the due time itself, so the dialog stays on the beat. The
// thread neither allocates nor locks: tempo changes reach it through a
// sequence-counted mailbox, and it never waits for the dialog.
class Player {
 public:
  struct Hooks {
    // Hands a message over `leadNs` before its due time; false ends the run
    // at once.
    std::function<bool(const ScheduledMsg&, int64_t dueNs)> send;
    // At the due time of a message with a non-zero tag, after it went out.
    std::function<void(const ScheduledMsg&, int64_t dueNs)> tagPlayed;
    // At the last message's due time.
    std::function<void()> playEnd;
    // How long before its due time the device wants each message now: one
    // that places messages by time needs them a period ahead, further when
    // its period grows; others send at once (no function: 0). Asked before
    // each hand-over; it must neither lock nor wait.
    std::function<int64_t()> leadNs;
  };

  explicit Player(PlayerClock& clock) : clock_(clock) {}
  ~Player() { Stop(); }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Plays `msgs` (already in time order) from now. Returns the start time.
  int64_t Start(std::vector<ScheduledMsg> msgs, Hooks hooks);
  // Stops at once: when it returns nothing more is handed over or reported.
  // True when it cut a run short: the run had not reached its end, so the
  // device may hold messages handed over a lead ahead that are not yet due
  // (the caller drops them: nothing of the song sounds after Stop).
  bool Stop();
  // Changes the speed from this moment on (before Start: from the start).
  void SetTempoOfs(int percent);
  // Changes the speed from schedule position `atMs`, which was due at `atNs`
  // on the clock: the messages after it keep their absolute times, however
  // late the change is made.
  void SetTempoFrom(int percent, int64_t atNs, double atMs);

  // Messages due this close to now go out together with the one being sent:
  // a wake-up costs more time than this, and lands later than this anyway.
  static constexpr int64_t kGroupNs = 50'000;

 private:
  friend struct PlayerProbe;  // tests: a tempo write caught half-way

  struct Tempo {
    int percent = 0;
    int64_t atNs = 0;
    double atMs = 0.0;
  };
  // The run's thread, from the tempo Start published (`seen` its count).
  void Run(Tempo start, uint64_t seen);
  int64_t DueOf(const ScheduledMsg& msg, const Tempo& tempo, double speed) const;
  void Publish(const Tempo& tempo);
  // Player thread: the mailbox's tempo when it changed since `seen` and no
  // write is under way; false otherwise (a write under way wakes it again).
  bool ReadTempo(uint64_t& seen, Tempo& out) const;
  static void PrepareThread();

  PlayerClock& clock_;
  // The run's schedule and hooks, kept after it ends: the next Start (or the
  // destructor) frees them on the dialog's thread, not the player's.
  std::vector<ScheduledMsg> msgs_;
  Hooks hooks_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  // The run reached its end: everything it handed over is due by now. Set
  // after the last report, not after the last hand-over: with a lead, what
  // is handed over but not yet due is still to be cut by a Stop.
  std::atomic<bool> finished_{true};
  Tempo tempo_;  // the dialog thread's copy of the last published tempo
  // The mailbox: written by the dialog thread only. `seq_` is odd while a
  // write is under way.
  std::atomic<uint64_t> seq_{0};
  std::atomic<int> percent_{0};
  std::atomic<int64_t> atNs_{0};
  std::atomic<double> atMs_{0.0};
};
