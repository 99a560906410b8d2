#pragma once

#include <alsa/asoundlib.h>

#include <cstdint>

// The sequencer and the clock as the ALSA device's sending side sees them.
// Kept thin so that the queue, the writer's splitting, pacing and
// back-pressure run on a fake in tests.
class AlsaPortSeam {
 public:
  virtual ~AlsaPortSeam() = default;
  // One direct write of `ev`: >= 0 when the sequencer took it, -errno when not.
  virtual int Output(snd_seq_event_t& ev) = 0;
  // Free event cells in the input queue of the chosen port's client, or -1
  // when it keeps none (a kernel driver, which refuses a write itself when
  // full). A user client must never be written to when full: the kernel
  // then clears its whole queue at its next read.
  virtual int ReceiverRoom() = 0;
  // Monotonic time in nanoseconds.
  virtual int64_t Now() = 0;
};

// What the ALSA writer needs: the port, and a wait it can be told to cut short.
class AlsaSeam : public AlsaPortSeam {
 public:
  // Waits `ns`. Returns false when the message being written is to be given
  // up at once (Stop, or the device failed).
  virtual bool Pause(int64_t ns) = 0;
};

// Where the writer's events go: from a hidden link port (connected to the
// chosen port, which makes a raw MIDI port open its device) to the chosen
// port, and a copy from Volbren's visible port to whoever subscribed to it.
struct AlsaRoute {
  int ownPort = 0;
  int linkPort = 0;
  int destClient = 0;
  int destPort = 0;
};
