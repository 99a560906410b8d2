// The signal hand-over installs process-wide handlers, so every case runs in
// a child process of its own (gtest's death tests fork).

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>

#include "platform/posix/SignalPipe.h"

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

class SignalPipe : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SignalPipe, HandsTheSignalToTheLoopOnce) {
  for (int signo : kEndSignals) {
    EXPECT_EXIT(
        {
          if (!signalpipe::Install({SIGTERM, SIGINT, SIGHUP})) _exit(10);
          if (signalpipe::Take() != 0) _exit(11);
          std::raise(signo);
          // The process is still alive and the number waits on the pipe.
          if (signalpipe::Take() != signo) _exit(12);
          if (signalpipe::Take() != 0) _exit(13);
          _exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << signo;
  }
}

TEST_F(SignalPipe, ASecondSignalEndsAtOnce) {
  EXPECT_EXIT(
      {
        signalpipe::Install({SIGTERM, SIGINT});
        std::raise(SIGINT);
        std::raise(SIGTERM);  // the loop never took the first
        _exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

TEST_F(SignalPipe, EndBySignalGivesTheUsualStatus) {
  for (int signo : kEndSignals) {
    EXPECT_EXIT(
        {
          signalpipe::Install({signo});
          std::raise(signo);
          // Even with the signal blocked in the thread that ends the process.
          sigset_t set;
          sigemptyset(&set);
          sigaddset(&set, signo);
          pthread_sigmask(SIG_BLOCK, &set, nullptr);
          signalpipe::EndBySignal(signalpipe::Take());
        },
        ::testing::KilledBySignal(signo), "")
        << signo;
  }
  // A signal whose default is to be ignored still ends the process.
  EXPECT_EXIT(signalpipe::EndBySignal(SIGCHLD), ::testing::ExitedWithCode(128 + SIGCHLD), "");
}

}  // namespace
