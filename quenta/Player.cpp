#include "quenta/Player.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "quenta/RealTimeThread.h"

double SpeedOf(int percent) {
  percent = std::clamp(percent, -100, 100);
  return percent >= 0 ? 1.0 + percent / 100.0 : 1.0 + percent / 200.0;
}

int64_t Player::Start(std::vector<ScheduledMsg> msgs, Hooks hooks) {
  Stop();
  stop_ = false;
  finished_ = false;
  msgs_ = std::move(msgs);
  hooks_ = std::move(hooks);
  const int64_t start = clock_.Now();
  tempo_.atNs = start;
  tempo_.atMs = 0.0;
  Publish(tempo_);
  clock_.RunBegins();
  // The starting tempo goes with the thread: a tempo the dialog begins to
  // write right after (and is descheduled in) must not leave the player
  // without one.
  thread_ = std::thread(&Player::Run, this, tempo_, seq_.load(std::memory_order_relaxed));
  return start;
}

bool Player::Stop() {
  stop_ = true;
  clock_.Wake();
  if (thread_.joinable()) thread_.join();
  return !finished_.exchange(true);
}

void Player::SetTempoOfs(int percent) {
  // The position reached now at the speed in force; before a run the next
  // Start anchors at its own start.
  const int64_t now = clock_.Now();
  Tempo next = tempo_;
  if (thread_.joinable()) {
    next.atMs += static_cast<double>(now - tempo_.atNs) * 1e-6 * SpeedOf(tempo_.percent);
    next.atNs = now;
  }
  next.percent = std::clamp(percent, -100, 100);
  Publish(next);
}

void Player::SetTempoFrom(int percent, int64_t atNs, double atMs) {
  Publish({std::clamp(percent, -100, 100), atNs, atMs});
}

void Player::Publish(const Tempo& tempo) {
  tempo_ = tempo;
  // A sequence lock without fences: each field's release store keeps the odd
  // count before it, and a reader that sees a new field sees the count move.
  const uint64_t seq = seq_.load(std::memory_order_relaxed);
  seq_.store(seq + 1, std::memory_order_relaxed);
  percent_.store(tempo.percent, std::memory_order_release);
  atNs_.store(tempo.atNs, std::memory_order_release);
  atMs_.store(tempo.atMs, std::memory_order_release);
  seq_.store(seq + 2, std::memory_order_release);
  clock_.Wake();
}

bool Player::ReadTempo(uint64_t& seen, Tempo& out) const {
  const uint64_t before = seq_.load(std::memory_order_acquire);
  if (before == seen || (before & 1) != 0) return false;
  Tempo read{percent_.load(std::memory_order_acquire), atNs_.load(std::memory_order_acquire),
             atMs_.load(std::memory_order_acquire)};
  if (seq_.load(std::memory_order_relaxed) != before) return false;
  seen = before;
  out = read;
  return true;
}

void Player::PrepareThread() {
  // Real-time priority when the system grants it; an ordinary thread
  // otherwise. A 1 ns timer slack keeps wake-ups close to their deadlines.
  RequestRealTime();
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  pthread_setname_np(pthread_self(), "volbren-player");
}

int64_t Player::DueOf(const ScheduledMsg& msg, const Tempo& tempo, double speed) const {
  return tempo.atNs + std::llround((msg.timeMs - tempo.atMs) * 1e6 / speed);
}

void Player::Run(Tempo tempo, uint64_t seen) {
  PrepareThread();
  const std::vector<ScheduledMsg>& msgs = msgs_;
  const Hooks& hooks = hooks_;
  double speed = SpeedOf(tempo.percent);
  const std::size_t n = msgs.size();
  // Two walks over the same messages: `sent` hands them over a lead ahead,
  // `reported` follows at their due times with tags and the end. Only a
  // message already handed over is reported, so with no lead each tag comes
  // right after its message, as before.
  std::size_t sent = 0, reported = 0;
  // The reported walk stops at tagged messages and at the last one (the end).
  const auto reportable = [&](std::size_t i) { return msgs[i].tag != 0 || i + 1 == n; };
  bool ended = true;
  while (reported < n) {
    if (stop_.load()) {
      ended = false;
      break;
    }
    if (ReadTempo(seen, tempo)) speed = SpeedOf(tempo.percent);
    while (reported < sent && !reportable(reported)) ++reported;
    const int64_t now = clock_.Now();
    int64_t wake = INT64_MAX;
    if (reported < sent) {
      const ScheduledMsg& msg = msgs[reported];
      const int64_t due = DueOf(msg, tempo, speed);
      if (now >= due - kGroupNs) {
        if (msg.tag != 0) hooks.tagPlayed(msg, due);
        ++reported;
        continue;
      }
      wake = due;
    }
    if (sent < n) {
      const int64_t lead = hooks.leadNs ? std::max<int64_t>(0, hooks.leadNs()) : 0;
      const ScheduledMsg& msg = msgs[sent];
      const int64_t due = DueOf(msg, tempo, speed);
      if (now >= due - lead - kGroupNs) {
        if (!hooks.send(msg, due)) {
          ended = false;
          break;
        }
        ++sent;
        continue;
      }
      wake = std::min(wake, due - lead);
    }
    clock_.SleepUntil(wake);
  }
  if (ended) {
    finished_ = true;
    hooks.playEnd();
  }
  clock_.RunEnds();
}
