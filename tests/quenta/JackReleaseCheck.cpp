// The JACK server goes away while the device holds a long message: the
// device must give the header back (done set, no longer in its queue), the
// control must answer an unprepare with kInvalidHandle and report the failure
// once, and closing must not hang. The server (VOLBREN_JACKD_PID, started by
// with_jackd.sh) is frozen so that no cycle takes the message, then killed.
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

class Sink : public QuentaEvents {
 public:
  void OnTagPlayed(int32_t&) override {}
  void OnPlayEnd() override {}
  void OnError(int16_t& code, std::string& text) override {
    std::printf("Error %d: %s\n", code, text.c_str());
    ++errors;
  }
  int errors = 0;
};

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
  Sink sink;
  auto control = MakeQuentaControl(loop.Poster());
  control->SetEventSink(&sink);
  const int16_t index = FindDevice(*control, receiver.PortName());
  if (index < 0) return Fail("the receiver's port is not listed");
  control->SetDevIndex(index);
  control->OpenDev();
  const int32_t handle = control->GetDevHandle();
  if (handle == 0) return Fail("the JACK port did not open");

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

  // Frozen server: no cycle runs, the device holds the next one.
  kill(server, SIGSTOP);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (control->PrepareHeader(handle, &hdr) != 0 || control->LongMsg(handle, &hdr) != 0)
    return Fail("long message refused while the server is frozen");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (control->UnprepareHeader(handle, &hdr) != midiout::kStillPlaying)
    return Fail("the frozen server's device should still hold the header");

  // The server dies: the header comes back without any further call.
  kill(server, SIGKILL);
  if (!WaitFor(hdr, midiout::kDone, std::chrono::seconds(5)))
    return Fail("header still held after the server went away");
  if ((hdr.flags.load() & midiout::kInQueue) != 0) return Fail("header still marked in queue");
  if (control->UnprepareHeader(handle, &hdr) != midiout::kInvalidHandle)
    return Fail("unprepare on the dead device should say invalid handle");
  if (control->GetDevHandle() != 0) return Fail("the dead device still has a handle");
  if (control->PrepareHeader(handle, &hdr) != midiout::kInvalidHandle)
    return Fail("prepare on the dead device should say invalid handle");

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
