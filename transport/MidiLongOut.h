#pragma once

#include <atomic>
#include <cstdint>

// Long (system-exclusive) output on the device the control opened, in the
// shape of the classic multimedia calls: prepare a header, send, unprepare.
namespace midiout {
inline constexpr int kNoError = 0;
inline constexpr int kInvalidHandle = 5;
inline constexpr int kInvalidParam = 11;
inline constexpr int kUnprepared = 64;    // header not prepared
inline constexpr int kStillPlaying = 65;  // the device still holds the header
inline constexpr int kNotReady = 67;
inline constexpr int kDeviceError = 1;

inline constexpr uint32_t kDone = 0x1;  // the bytes have gone out
inline constexpr uint32_t kPrepared = 0x2;
inline constexpr uint32_t kInQueue = 0x10;  // handed to the device, not done yet
}  // namespace midiout

struct MidiHdr {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  // Set by the device from its own thread when the bytes have gone out.
  std::atomic<uint32_t> flags{0};
};

class MidiLongOut {
 public:
  virtual ~MidiLongOut() = default;
  virtual int PrepareHeader(int32_t handle, MidiHdr* hdr) = 0;
  virtual int LongMsg(int32_t handle, MidiHdr* hdr) = 0;
  virtual int UnprepareHeader(int32_t handle, MidiHdr* hdr) = 0;
};
