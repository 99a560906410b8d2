#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What MIDI says about a status byte: how many data bytes follow it, and a
// short readable name for the monitor.
namespace midibytes {

// Data bytes that follow `status` in a complete short message, or -1 when
// `status` does not start one (data bytes, system exclusive, undefined
// statuses, and 0 and 255, which the schedule uses as tag carriers).
int DataBytesOf(int status);

// Builds the wire bytes of a short message into `out` (at least 3 bytes).
// Returns the byte count, 0 when the status is never sent. Data bytes are
// masked to 7 bits so that no stray status byte reaches the device.
std::size_t EncodeShort(int status, int data1, int data2, uint8_t* out);

// "Note on ch 1", "Clock", "System exclusive", ... for the first byte.
std::string Describe(const uint8_t* bytes, std::size_t size);

// "12.345 s  90 3C 64  Note on ch 1": one monitor line without newline.
std::string MonitorLine(double seconds, const uint8_t* bytes, std::size_t size);

}  // namespace midibytes
