#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a performance sends to the keyboard, message by message, worked out
// by the dialog's own commands on fakes: Load and Queue as the user presses
// them, the schedule walked in time order with each tag handled as it plays,
// and the Stop that the song's end runs.
struct ExpectedMsg {
  enum class Kind {
    kSetUp,     // sent at once by Queue (Roland's and Korg's bank selects)
    kSchedule,  // played from the schedule
    kSection,   // a section-control message the tag handler sends as its tag plays
    kStop,      // Stop's MIDI stop and All Notes Off, after the song's end
  };
  Kind kind;
  int32_t timeMs;  // after Play; the set-up's 0, Stop's the last message's
  std::vector<uint8_t> bytes;
};

// For the song file `songPath` played to a `brand` keyboard ("yamaha",
// "roland" or "korg"). Empty, with `error` set, when Load or Queue fails.
std::vector<ExpectedMsg> ExpectedPerformance(const std::string& songPath, const std::string& brand,
                                             std::string& error);
