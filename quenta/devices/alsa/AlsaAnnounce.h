#pragma once

#include <alsa/asoundlib.h>

#include "quenta/devices/alsa/AlsaSeam.h"

// True when `ev`, read from the sequencer's announce port, says that the
// port `route` writes to has gone away (its port or its whole client).
bool AnnounceEndsRoute(const snd_seq_event_t& ev, const AlsaRoute& route);
