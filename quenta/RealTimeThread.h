#pragma once

#include <pthread.h>
#include <sched.h>

#include <algorithm>

// Asks real-time (FIFO) scheduling for the calling thread, at the priority
// the player and the devices' writers share; false when the system refuses
// it (the thread then runs as an ordinary one).
inline bool RequestRealTime() {
  sched_param param{};
  param.sched_priority = std::min(40, sched_get_priority_max(SCHED_FIFO));
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}
