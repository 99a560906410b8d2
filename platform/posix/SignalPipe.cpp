#include "platform/posix/SignalPipe.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace signalpipe {
namespace {
int g_fds[2] = {-1, -1};
volatile sig_atomic_t g_received = 0;  // the program has begun to end

void OnSignal(int signo) {
  if (g_received != 0) {
    // Its clean-up is under way or the loop is not getting to it: end now.
    // The signal is blocked while its handler runs, so it acts on return.
    std::signal(signo, SIG_DFL);
    std::raise(signo);
    return;
  }
  const int savedErrno = errno;
  g_received = 1;
  const auto byte = static_cast<unsigned char>(signo);
  // A full pipe already holds a signal for the loop; nothing is lost.
  [[maybe_unused]] const ssize_t n = write(g_fds[1], &byte, 1);
  errno = savedErrno;
}
}  // namespace

bool Install(std::initializer_list<int> signos) {
  if (g_fds[0] < 0 && pipe2(g_fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction sa {};
  sa.sa_handler = &OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int signo : signos) {
    if (sigaction(signo, &sa, nullptr) != 0) return false;
  }
  return true;
}

int ReadFd() {
  return g_fds[0];
}

int Take() {
  unsigned char byte = 0;
  if (g_fds[0] < 0 || read(g_fds[0], &byte, 1) != 1) return 0;
  return byte;
}

void EndBySignal(int signo) {
  std::signal(signo, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signo);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(signo);
  _exit(128 + signo);
}

}  // namespace signalpipe
