#include "quenta/devices/alsa/AlsaReceiverRoom.h"

// The kernel's interface header: it cannot share a file with alsa-lib's,
// which declares the same structures under the same names.
#include <sound/asequencer.h>
#include <sys/ioctl.h>

#include <cerrno>

int AlsaReceiverRoom(int fd, int client) {
  snd_seq_client_pool pool{};
  pool.client = client;
  if (ioctl(fd, SNDRV_SEQ_IOCTL_GET_CLIENT_POOL, &pool) < 0) return -errno;
  return pool.input_pool > 0 ? pool.input_free : -1;
}
