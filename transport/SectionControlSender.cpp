#include "transport/SectionControlSender.h"

#include <thread>

#include "transport/TransportState.h"

namespace {
constexpr uint32_t kMsgLength = 7;
constexpr std::size_t kSwitchByte = 4;
constexpr std::chrono::microseconds kPoll{250};

// Polls the done flag the device sets from its own thread, for at most
// kDoneWait, so that a stuck device never holds the dialog for long.
bool WaitDone(const MidiHdr& hdr) {
  const auto deadline = std::chrono::steady_clock::now() + ymsysex::kDoneWait;
  while (!(hdr.flags.load(std::memory_order_acquire) & midiout::kDone)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

// Unprepares the header on the handle it was prepared on. Returns false while
// the device still holds it; the header and its buffer are then left alone.
bool Unprepare(MidiLongOut& out, SectionControl& sc) {
  MidiHdr& hdr = sc.SysExHdr;
  const int rc = out.UnprepareHeader(sc.SysExHdrHandle, &hdr);
  // A closed device (invalid handle) holds nothing any more.
  const bool released = rc == midiout::kNoError || rc == midiout::kInvalidHandle ||
                        (hdr.flags.load(std::memory_order_acquire) & midiout::kDone);
  if (released) sc.SysExHdrHandle = 0;
  return released;
}

// A header left prepared by a send whose device was late: give the device
// the same bound once more, then take the header back if it let go.
bool ReleaseEarlierHeader(MidiLongOut& out, SectionControl& sc) {
  if (sc.SysExHdrHandle == 0) return true;
  (void)WaitDone(sc.SysExHdr);
  return Unprepare(out, sc);
}
}  // namespace

int SendSectionControl(MidiLongOut& out, SectionControl& sc, int32_t handle, uint8_t ss, int on) {
  if (handle == 0) return ymsysex::kNoHandle;
  // Neither the header nor a buffer it carries is touched while the device
  // holds them.
  if (!ReleaseEarlierHeader(out, sc)) return ymsysex::kPrepareFailed;

  auto& msg = on ? sc.SecOnMsg : sc.SecOffMsg;
  msg[kSwitchByte] = ss;
  MidiHdr& hdr = sc.SysExHdr;
  hdr.data = msg.data();
  hdr.length = kMsgLength;
  hdr.flags.store(0, std::memory_order_release);
  if (out.PrepareHeader(handle, &hdr) != midiout::kNoError) return ymsysex::kPrepareFailed;
  sc.SysExHdrHandle = handle;

  if (out.LongMsg(handle, &hdr) != midiout::kNoError) {
    (void)Unprepare(out, sc);
    return ymsysex::kSendFailed;
  }
  if (!WaitDone(hdr)) return ymsysex::kNotFinished;
  (void)Unprepare(out, sc);
  return ymsysex::kSent;
}
