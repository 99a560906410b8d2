#include "quenta/devices/alsa/AlsaOutput.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "quenta/MonotonicNow.h"
#include "quenta/devices/alsa/AlsaAnnounce.h"
#include "quenta/devices/alsa/AlsaPorts.h"
#include "quenta/devices/alsa/AlsaReceiverRoom.h"

namespace {
// Opens a non-blocking sequencer client named `name`; `seq` stays null when
// there is no sequencer.
bool OpenClient(snd_seq_t*& seq, int mode, const char* name, std::string& error) {
  int rc = snd_seq_open(&seq, "default", mode, SND_SEQ_NONBLOCK);
  if (rc < 0) {
    seq = nullptr;
    error = std::string("no ALSA sequencer: ") + snd_strerror(rc);
    return false;
  }
  if ((rc = snd_seq_set_client_name(seq, name)) < 0) {
    error = std::string("cannot name the ALSA client: ") + snd_strerror(rc);
    return false;
  }
  return true;
}
}  // namespace

AlsaOutput::~AlsaOutput() {
  Close();
}

bool AlsaOutput::Open(const PortInfo& port, std::string& error) {
  if (!ParseAlsaAddress(port.address, route_.destClient, route_.destPort)) {
    error = "bad port address";
    return false;
  }
  // Non-blocking: no write may wait in the kernel; the writer waits itself,
  // bounded, where it can still be told to stop.
  if (!OpenClient(seq_, SND_SEQ_OPEN_OUTPUT, "Volbren", error)) return false;
  // Watch first, then look: a port that goes between the two is still seen.
  if (!OpenWatch(error)) return false;
  if (AlsaPortNameAt(seq_, route_.destClient, route_.destPort) != port.name) {
    error = "the port is gone";
    return false;
  }
  route_.ownPort =
      snd_seq_create_simple_port(seq_, "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                 SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  if (route_.ownPort < 0) {
    error = std::string("cannot make an ALSA port: ") + snd_strerror(route_.ownPort);
    return false;
  }
  // The link to the chosen port: a raw MIDI port opens its device only while
  // something is connected to it. Hidden, so nobody else subscribes to it.
  route_.linkPort =
      snd_seq_create_simple_port(seq_, "link", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_NO_EXPORT,
                                 SND_SEQ_PORT_TYPE_APPLICATION);
  if (route_.linkPort < 0) {
    error = std::string("cannot make an ALSA port: ") + snd_strerror(route_.linkPort);
    return false;
  }
  const int rc = snd_seq_connect_to(seq_, route_.linkPort, route_.destClient, route_.destPort);
  if (rc < 0) {
    error = std::string("cannot connect to the port: ") + snd_strerror(rc);
    return false;
  }
  pollfd pfd{};
  if (snd_seq_poll_descriptors(seq_, &pfd, 1, POLLOUT) != 1) {
    error = "no ALSA sequencer file";
    return false;
  }
  seqFd_ = pfd.fd;
  stopFd_ = eventfd(0, EFD_CLOEXEC);
  if (stopFd_ < 0) {
    error = std::string("eventfd: ") + std::strerror(errno);
    return false;
  }
  if (!sender_.Start(route_, error)) return false;
  watchThread_ = std::thread(&AlsaOutput::WatchLoop, this);
  return true;
}

bool AlsaOutput::OpenWatch(std::string& error) {
  if (!OpenClient(watch_, SND_SEQ_OPEN_INPUT, "Volbren watch", error)) return false;
  const int port = snd_seq_create_simple_port(watch_, "announce",
                                              SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                              SND_SEQ_PORT_TYPE_APPLICATION);
  if (port < 0) {
    error = std::string("cannot make an ALSA port: ") + snd_strerror(port);
    return false;
  }
  const int rc =
      snd_seq_connect_from(watch_, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
  if (rc < 0) {
    error = std::string("cannot watch the ALSA ports: ") + snd_strerror(rc);
    return false;
  }
  return true;
}

void AlsaOutput::WatchLoop() {
  const int n = snd_seq_poll_descriptors_count(watch_, POLLIN);
  std::vector<pollfd> fds(static_cast<std::size_t>(std::max(n, 0)) + 1);
  const int got = snd_seq_poll_descriptors(watch_, fds.data(), static_cast<unsigned>(n), POLLIN);
  fds[static_cast<std::size_t>(got)] = {stopFd_, POLLIN, 0};
  const auto count = static_cast<nfds_t>(got + 1);
  for (;;) {
    if (poll(fds.data(), count, -1) < 0) {
      if (errno == EINTR) continue;
      sender_.Fail(std::string("cannot watch the ALSA ports: ") + std::strerror(errno));
      return;
    }
    if (fds[static_cast<std::size_t>(got)].revents != 0) return;  // Close
    for (;;) {
      snd_seq_event_t* ev = nullptr;
      const int rc = snd_seq_event_input(watch_, &ev);
      if (rc == -EAGAIN) break;
      if (rc == -ENOSPC) {
        // Announcements were lost while the queue overflowed: ask directly.
        if (AlsaPortNameAt(watch_, route_.destClient, route_.destPort).empty()) {
          sender_.Fail("the MIDI port is gone");
          return;
        }
        continue;
      }
      if (rc < 0) {
        sender_.Fail(std::string("cannot watch the ALSA ports: ") + snd_strerror(rc));
        return;
      }
      if (ev != nullptr && AnnounceEndsRoute(*ev, route_)) {
        sender_.Fail("the MIDI port is gone");
        return;
      }
    }
  }
}

int AlsaOutput::Output(snd_seq_event_t& ev) {
  return snd_seq_event_output_direct(seq_, &ev);
}

int AlsaOutput::ReceiverRoom() {
  return AlsaReceiverRoom(seqFd_, route_.destClient);
}

int64_t AlsaOutput::Now() {
  return MonotonicNowNs();
}

void AlsaOutput::Close() {
  // The sender writes what is queued, then ends; a receiver that stops
  // taking fails the device after AlsaWriter::kStallNs, which ends it too.
  sender_.Close();
  if (watchThread_.joinable()) {
    const uint64_t one = 1;
    if (write(stopFd_, &one, sizeof one) != sizeof one) {
      // An eventfd write fails only on overflow; the watcher is awake anyway.
    }
    watchThread_.join();
  }
  CloseHandles();
}

void AlsaOutput::CloseHandles() {
  // A failing close leaves nothing to undo: the handle is released either
  // way, and closing a client removes its ports and connections with it.
  if (stopFd_ >= 0 && close(stopFd_) != 0) {
  }
  if (seq_ != nullptr && snd_seq_close(seq_) < 0) {
  }
  if (watch_ != nullptr && snd_seq_close(watch_) < 0) {
  }
  stopFd_ = -1;
  seq_ = nullptr;
  watch_ = nullptr;
}
