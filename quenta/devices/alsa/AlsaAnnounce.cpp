/*
 * Tells the watcher whether an announce event ends the route: a client exit needs the client to
 * match, a port exit both numbers.
 */
#include "quenta/devices/alsa/AlsaAnnounce.h"

bool AnnounceEndsRoute(const snd_seq_event_t& ev, const AlsaRoute& route) {
  const snd_seq_addr_t& addr = ev.data.addr;
  switch (ev.type) {
    case SND_SEQ_EVENT_CLIENT_EXIT:
      return addr.client == route.destClient;
    case SND_SEQ_EVENT_PORT_EXIT:
      return addr.client == route.destClient && addr.port == route.destPort;
    default:
      return false;
  }
}
