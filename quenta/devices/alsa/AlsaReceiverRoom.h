#pragma once

// Free event cells in the input queue of sequencer client `client`, asked
// through the sequencer file `fd`; -1 when the client keeps no input queue
// (a kernel driver), -errno when the question fails. alsa-lib answers this
// only for the caller's own client.
int AlsaReceiverRoom(int fd, int client);
