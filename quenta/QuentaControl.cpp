/*
 * Builds the control the program runs with on a monotonic clock, with a backend for each MIDI
 * system compiled in plus a monitor backend that writes to standard output.
 */
#include "quenta/QuentaControl.h"

#include <cstdio>

#include "quenta/MonotonicClock.h"
#include "quenta/QuentaControlImpl.h"
#include "quenta/devices/MonitorDevice.h"
#ifdef VOLBREN_HAVE_ALSA
#include "quenta/devices/alsa/AlsaDevice.h"
#endif
#ifdef VOLBREN_HAVE_JACK
#include "quenta/devices/jack/JackDevice.h"
#endif

std::unique_ptr<QuentaControl> MakeQuentaControl(std::unique_ptr<DialogWatch> watch) {
  // Shared, since the monitor backend reads the same clock the control holds.
  auto clock = std::make_shared<MonotonicClock>();
  std::vector<std::unique_ptr<MidiBackend>> backends;
#ifdef VOLBREN_HAVE_ALSA
  backends.push_back(std::make_unique<AlsaBackend>());
#endif
#ifdef VOLBREN_HAVE_JACK
  backends.push_back(std::make_unique<JackBackend>());
#endif
  // Always there and always last, so the program works with no MIDI system.
  backends.push_back(std::make_unique<MonitorBackend>(*clock, stdout));
  return std::make_unique<QuentaControlImpl>(std::move(watch), std::move(backends), clock);
}
