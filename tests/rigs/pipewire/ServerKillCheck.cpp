// The JACK server dies mid-play (SIGKILL of the process in VOLBREN_JACKD_PID):
// the control must report "Error" once within 100 ms of the kill, and
// closing the dead device must return within 100 ms too, so that the dialog
// stays usable. Prints the two times. Exit code 0 on success.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "quenta/QuentaControl.h"
#include "tests/quenta/DialogThread.h"
#include "tests/quenta/JackReceiver.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kErrorBound = std::chrono::milliseconds(100);
constexpr auto kCloseBound = std::chrono::milliseconds(100);

int Fail(const char* what) {
  std::fprintf(stderr, "FAIL: %s\n", what);
  return 1;
}

double MsBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace

int main() {
  const char* pidText = std::getenv("VOLBREN_JACKD_PID");
  if (pidText == nullptr) return Fail("VOLBREN_JACKD_PID is not set");
  const auto server = static_cast<pid_t>(std::atoi(pidText));
  JackReceiver receiver(4096);
  if (!receiver.Start("volbren-kill")) return Fail("no JACK server");
  DialogQueue loop;
  CountingSink sink;
  auto control = MakeQuentaControl(loop.Poster());
  control->SetEventSink(&sink);
  if (const char* error = OpenListedDevice(*control, receiver.PortName())) return Fail(error);

  // Ten seconds of MIDI clock at 120 bpm: the song is well under way when
  // the server dies.
  for (int i = 0; i < 480; ++i) {
    control->SetMsgStatus(0xF8);
    control->SetMsgTimeMs(i * 125 / 6);
    control->SetMsgTag(0);
    control->QueueMsg();
  }
  control->Play();
  const auto playUntil = Clock::now() + std::chrono::seconds(1);
  while (Clock::now() < playUntil) {
    loop.RunAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (sink.errors != 0) return Fail("an error before the server was killed");
  if (receiver.Events().empty()) return Fail("nothing arrived while the server ran");

  kill(server, SIGKILL);
  const auto killed = Clock::now();
  const auto limit = killed + std::chrono::seconds(3);
  while (sink.errors == 0 && Clock::now() < limit) {
    loop.RunAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (sink.errors == 0) return Fail("no error within 3 s of the server's death");
  const double errorMs = MsBetween(killed, sink.firstError);

  // Stop, as the transport does it, on the dead device.
  const auto stopping = Clock::now();
  control->StopPlay();
  control->SetMsgStatus(0xFC);
  control->SendMsg();
  control->CloseDev();
  const double closeMs = MsBetween(stopping, Clock::now());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  loop.RunAll();

  std::printf("error %.1f ms after the kill; Stop and close took %.1f ms\n", errorMs, closeMs);
  if (sink.errors != 1) return Fail("the failure should be reported exactly once");
  if (errorMs > std::chrono::duration<double, std::milli>(kErrorBound).count())
    return Fail("the error came later than 100 ms after the kill");
  if (closeMs > std::chrono::duration<double, std::milli>(kCloseBound).count())
    return Fail("Stop and close on the dead device took longer than 100 ms");
  control.reset();
  std::printf("PASS\n");
  return 0;
}
