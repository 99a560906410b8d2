#pragma once

#include <jack/jack.h>

#include <cstdint>

#include "quenta/devices/jack/CycleClock.h"

// The latest the driver can have begun the cycle the callback runs in, on
// JACK's clock in nanoseconds. The server counts the whole frames since then;
// the moment that count steps lies a whole number of frames after the start,
// so watching for the step (at most a frame, 21 us at 48 kHz) gives the start
// to the microsecond, the same for every client of the cycle. A count that
// does not step within two frames gives the coarser bound.
inline int64_t DriverStartNs(jack_client_t* client, jack_nframes_t rate) {
  const jack_nframes_t first = jack_frames_since_cycle_start(client);
  const jack_time_t since = jack_get_time();
  const jack_time_t limit = since + 2 * 1'000'000 / (rate == 0 ? 1 : rate) + 1;
  for (;;) {
    const jack_nframes_t count = jack_frames_since_cycle_start(client);
    const jack_time_t now = jack_get_time();
    if (count != first || now > limit)
      return static_cast<int64_t>(now) * 1000 - FramesNs(count, rate);
  }
}

// What the server says of the cycle a process callback runs in, on
// CLOCK_MONOTONIC: `offsetNs` is JACK's clock less CLOCK_MONOTONIC. Safe on
// the real-time thread.
inline CycleReading ReadJackCycle(jack_client_t* client, jack_nframes_t nframes,
                                  jack_nframes_t rate, int64_t offsetNs) {
  CycleReading r;
  r.driverStartNs = DriverStartNs(client, rate) - offsetNs;
  jack_time_t startUs = 0, nextUs = 0;
  float periodUs = 0;
  r.estimated = jack_get_cycle_times(client, &r.frameCount, &startUs, &nextUs, &periodUs) == 0;
  r.startNs = static_cast<int64_t>(startUs) * 1000 - offsetNs;
  r.nextNs = static_cast<int64_t>(nextUs) * 1000 - offsetNs;
  r.frames = nframes;
  r.rate = rate;
  return r;
}
