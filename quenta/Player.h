#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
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

// Plays one schedule on a thread of its own: sleeps until each message's due
// time, measured from one start on the clock and re-anchored when the tempo
// offset changes, and hands the message over.
class Player {
 public:
  struct Hooks {
    // Hands a message over at its due time; false ends the run at once.
    std::function<bool(const ScheduledMsg&, int64_t dueNs)> send;
    // After a message with a non-zero tag went out.
    std::function<void(int32_t tag)> tagPlayed;
    // After the last message.
    std::function<void()> playEnd;
  };

  explicit Player(PlayerClock& clock) : clock_(clock) {}
  ~Player() { Stop(); }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Plays `msgs` (already in time order) from now. Returns the start time.
  int64_t Start(std::vector<ScheduledMsg> msgs, Hooks hooks);
  // Stops at once: when it returns nothing more is handed over or reported.
  void Stop();
  // Changes the speed from this moment on.
  void SetTempoOfs(int percent);
  // CPU time the last finished run's thread used.
  int64_t LastRunCpuNs() const { return cpuNs_.load(); }

  // Messages due this close to now go out together with the one being sent:
  // a wake-up costs more time than this, and lands later than this anyway.
  static constexpr int64_t kGroupNs = 50'000;

 private:
  struct Tempo {
    int percent = 0;
    int64_t setAt = 0;
    uint64_t seq = 0;
  };
  void Run(std::vector<ScheduledMsg> msgs, Hooks hooks, int64_t start);
  static void RaisePriority();

  PlayerClock& clock_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> cpuNs_{0};
  std::mutex tempoMutex_;
  Tempo tempo_;  // guarded by tempoMutex_
  // tempo_.seq, readable without the lock: the player looks at it before
  // every wait and takes the lock only when it changed.
  std::atomic<uint64_t> tempoSeq_{0};
};
