// The JACK server freezes, then goes away: a long message is done once the
// device's ring has taken it, even with no cycle running; after the server
// died the control refuses headers with kInvalidHandle, reports the failure
// once, and closing does not hang. The server (VOLBREN_JACKD_PID, started by
// with_jackd.sh) is frozen, then killed.
// Exit code 0 on success.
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

int Fail(const char* what) {
  std::fprintf(stderr, "FAIL: %s\n", what);
  return 1;
}

bool WaitFor(const MidiHdr& hdr, uint32_t bit, std::chrono::milliseconds within) {
  const auto limit = std::chrono::steady_clock::now() + within;
  while ((hdr.flags.load() & bit) == 0) {
    if (std::chrono::steady_clock::now() >= limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

int main() {
  const char* pidText = std::getenv("VOLBREN_JACKD_PID");
  if (pidText == nullptr) return Fail("VOLBREN_JACKD_PID is not set");
  const pid_t server = static_cast<pid_t>(std::atoi(pidText));
  JackReceiver receiver(64);
  if (!receiver.Start("volbren-release")) return Fail("no JACK server");
  DialogQueue loop;
  CountingSink sink;
  auto control = MakeQuentaControl(loop.Poster());
  control->SetEventSink(&sink);
  if (const char* error = OpenListedDevice(*control, receiver.PortName())) return Fail(error);
  const int32_t handle = control->GetDevHandle();

  const uint8_t sysex[7] = {0xF0, 0x43, 0x7E, 0x00, 0x08, 0x7F, 0xF7};
  MidiHdr hdr;
  hdr.data = sysex;
  hdr.length = sizeof sysex;
  // A first message goes out while the server runs.
  if (control->PrepareHeader(handle, &hdr) != 0 || control->LongMsg(handle, &hdr) != 0)
    return Fail("long message refused");
  if (!WaitFor(hdr, midiout::kDone, std::chrono::seconds(2)))
    return Fail("long message not done with the server running");
  if (control->UnprepareHeader(handle, &hdr) != midiout::kNoError)
    return Fail("unprepare of a done header");

  // Frozen server: no cycle runs, yet the device has taken the bytes into its
  // ring, so the header is done at once.
  kill(server, SIGSTOP);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (control->PrepareHeader(handle, &hdr) != 0 || control->LongMsg(handle, &hdr) != 0)
    return Fail("long message refused while the server is frozen");
  if (!WaitFor(hdr, midiout::kDone, std::chrono::milliseconds(10)))
    return Fail("a long message in the ring should be done");
  if (control->UnprepareHeader(handle, &hdr) != midiout::kNoError)
    return Fail("unprepare of a header the ring has taken");

  // The server dies: the device fails, and a header is never reported done
  // for a message that cannot go out.
  // The error is raised at once, with nothing playing and no call made:
  // the dialog's loop wakes up for it.
  kill(server, SIGKILL);
  const auto killed = std::chrono::steady_clock::now();
  while (sink.errors == 0 && std::chrono::steady_clock::now() < killed + std::chrono::seconds(5)) {
    loop.Wait(100);
    loop.RunAll();
  }
  if (sink.errors != 1) return Fail("the failure should be reported at once, while idle");
  std::printf("error reported %lld ms after the server died\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - killed)
                                         .count()));
  if (control->GetDevHandle() != 0) return Fail("the dead device still has a handle");
  hdr.flags = 0;
  if (control->PrepareHeader(handle, &hdr) != midiout::kInvalidHandle)
    return Fail("prepare on the dead device should say invalid handle");
  if ((hdr.flags.load() & midiout::kDone) != 0) return Fail("an unsent header is marked done");

  const auto closing = std::chrono::steady_clock::now();
  control->CloseDev();
  const auto closeMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - closing)
                           .count();
  if (closeMs > 3000) return Fail("CloseDev took too long");
  loop.RunAll();
  if (sink.errors != 1) return Fail("the failure should be reported exactly once");
  control.reset();
  std::printf("PASS (CloseDev after the server died: %lld ms)\n", static_cast<long long>(closeMs));
  return 0;
}
