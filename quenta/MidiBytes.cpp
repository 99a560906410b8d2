/*
 * Tells how many data bytes follow a MIDI status byte and names it; EncodeShort builds wire bytes
 * on the count, and MonitorLine formats a line on the name.
 */
#include "quenta/MidiBytes.h"

#include <cstdio>

namespace midibytes {

int DataBytesOf(int status) {
  // Data bytes (below 0x80) and 0xFF fall out here, so 0 and 255 both give -1.
  if (status < 0x80 || status > 0xFE) return -1;
  // Channel statuses are decided by the high nibble alone: 0x93 (note on) takes two data bytes,
  // 0xC5 (program change) one.
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
      return 1;
    case 0xF0:
      break;
    default:
      return 2;
  }
  switch (status) {
    case 0xF1:  // time code quarter frame
    case 0xF3:  // song select
      return 1;
    case 0xF2:  // song position
      return 2;
    case 0xF6:  // tune request
    case 0xF8:  // clock
    case 0xFA:  // start
    case 0xFB:  // continue
    case 0xFC:  // stop
    case 0xFE:  // active sensing
      return 0;
    default:  // F0 and F7 need a long message; F4, F5, F9, FD are undefined
      return -1;
  }
}

std::size_t EncodeShort(int status, int data1, int data2, uint8_t* out) {
  const int n = DataBytesOf(status);
  if (n < 0) return 0;
  out[0] = static_cast<uint8_t>(status);
  if (n >= 1) out[1] = static_cast<uint8_t>(data1 & 0x7F);
  if (n >= 2) out[2] = static_cast<uint8_t>(data2 & 0x7F);
  // The count includes the status byte: 0x90 gives 3, 0xC0 gives 2, 0xF8 gives 1.
  return static_cast<std::size_t>(n + 1);
}

std::string Describe(const uint8_t* bytes, std::size_t size) {
  if (size == 0) return "Empty";
  const int status = bytes[0];
  // Channels print one-based: 0x9F reads as ch 16.
  const std::string ch = " ch " + std::to_string((status & 0x0F) + 1);
  switch (status & 0xF0) {
    case 0x80:
      return "Note off" + ch;
    case 0x90:
      return "Note on" + ch;
    case 0xA0:
      return "Key pressure" + ch;
    case 0xB0:
      return "Control change" + ch;
    case 0xC0:
      return "Program change" + ch;
    case 0xD0:
      return "Channel pressure" + ch;
    case 0xE0:
      return "Pitch bend" + ch;
    default:
      break;
  }
  switch (status) {
    case 0xF0:
      return "System exclusive";
    case 0xF1:
      return "Time code";
    case 0xF2:
      return "Song position";
    case 0xF3:
      return "Song select";
    case 0xF6:
      return "Tune request";
    case 0xF8:
      return "Clock";
    case 0xFA:
      return "Start";
    case 0xFB:
      return "Continue";
    case 0xFC:
      return "Stop";
    case 0xFE:
      return "Active sensing";
    default:
      // Data bytes, 0xF7, 0xFF and undefined statuses all land here, since only the first byte is
      // looked at.
      return "Data";
  }
}

std::string MonitorLine(double seconds, const uint8_t* bytes, std::size_t size) {
  char head[32];
  // Three decimals, rounded: 1.5 prints as "1.500 s ".
  std::snprintf(head, sizeof head, "%.3f s ", seconds);
  std::string line = head;
  for (std::size_t i = 0; i < size; ++i) {
    char hex[4];
    // A space and two hex digits fill three of the four bytes, leaving room for the terminator.
    std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
    line += hex;
  }
  line += "  ";
  line += Describe(bytes, size);
  return line;
}

}  // namespace midibytes
