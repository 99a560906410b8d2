#pragma once

#include <jack/jack.h>

#include <cstdint>

#include "quenta/devices/CycleClock.h"

// What the server says of the cycle a process callback runs in, on
// CLOCK_MONOTONIC: `offsetNs` is JACK's clock less CLOCK_MONOTONIC. Safe on
// the real-time thread.
inline CycleReading ReadJackCycle(jack_client_t* client, jack_nframes_t nframes,
                                  jack_nframes_t rate, int64_t offsetNs) {
  CycleReading r;
  const jack_nframes_t begun = jack_frames_since_cycle_start(client);
  r.wakeNs = static_cast<int64_t>(jack_get_time()) * 1000 - offsetNs - FramesNs(begun, rate);
  jack_time_t startUs = 0, nextUs = 0;
  float periodUs = 0;
  r.estimated = jack_get_cycle_times(client, &r.frameCount, &startUs, &nextUs, &periodUs) == 0;
  r.startNs = static_cast<int64_t>(startUs) * 1000 - offsetNs;
  r.nextNs = static_cast<int64_t>(nextUs) * 1000 - offsetNs;
  r.frames = nframes;
  r.rate = rate;
  return r;
}
