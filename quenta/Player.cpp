#include "quenta/Player.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cmath>

double SpeedOf(int percent) {
  percent = std::clamp(percent, -100, 100);
  return percent >= 0 ? 1.0 + percent / 100.0 : 1.0 + percent / 200.0;
}

int64_t Player::Start(std::vector<ScheduledMsg> msgs, Hooks hooks) {
  Stop();
  stop_ = false;
  const int64_t start = clock_.Now();
  clock_.RunBegins();
  thread_ = std::thread(&Player::Run, this, std::move(msgs), std::move(hooks), start);
  return start;
}

void Player::Stop() {
  stop_ = true;
  clock_.Wake();
  if (thread_.joinable()) thread_.join();
}

void Player::SetTempoOfs(int percent) {
  {
    std::lock_guard lock(tempoMutex_);
    tempo_.percent = std::clamp(percent, -100, 100);
    tempo_.setAt = clock_.Now();
    tempoSeq_.store(++tempo_.seq, std::memory_order_release);
  }
  clock_.Wake();
}

void Player::RaisePriority() {
  // Real-time priority when the system grants it; an ordinary thread
  // otherwise. A 1 ns timer slack keeps wake-ups close to their deadlines.
  sched_param param{};
  param.sched_priority = std::min(40, sched_get_priority_max(SCHED_FIFO));
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

void Player::Run(std::vector<ScheduledMsg> msgs, Hooks hooks, int64_t start) {
  RaisePriority();
  // The schedule position (ms) `anchorMs` was reached at `anchorNs`; from
  // there it advances at `speed`. A tempo change moves the anchor to the
  // moment it was set, so time already played is neither replayed nor skipped.
  int64_t anchorNs = start;
  double anchorMs = 0.0;
  double speed;
  uint64_t seenSeq;
  {
    std::lock_guard lock(tempoMutex_);
    speed = SpeedOf(tempo_.percent);
    seenSeq = tempo_.seq;
  }
  bool ended = true;
  for (const ScheduledMsg& msg : msgs) {
    int64_t due = 0;
    for (;;) {
      if (stop_.load()) {
        ended = false;
        break;
      }
      if (tempoSeq_.load(std::memory_order_acquire) != seenSeq) {
        std::lock_guard lock(tempoMutex_);
        const int64_t at = std::max(tempo_.setAt, anchorNs);
        anchorMs += static_cast<double>(at - anchorNs) * 1e-6 * speed;
        anchorNs = at;
        speed = SpeedOf(tempo_.percent);
        seenSeq = tempo_.seq;
      }
      due = anchorNs + std::llround((msg.timeMs - anchorMs) * 1e6 / speed);
      if (clock_.Now() >= due - kGroupNs) break;
      clock_.SleepUntil(due);
    }
    if (!ended) break;
    if (!hooks.send(msg, due)) {
      ended = false;
      break;
    }
    if (msg.tag != 0) hooks.tagPlayed(msg.tag);
  }
  if (ended) hooks.playEnd();
  timespec cpu{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
  cpuNs_ = static_cast<int64_t>(cpu.tv_sec) * 1'000'000'000 + cpu.tv_nsec;
  clock_.RunEnds();
}
