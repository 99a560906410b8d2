#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "compile/PerformanceSettings.h"

// What the window's Listen panel asks of the engine that plays a prepared
// song: the outputs, the song, play from a measure, Stop, and a poll for the
// playhead. Every call is made on the window's thread.
class ListenEngine {
 public:
  struct Status {
    bool playing = false;
    double measure = 0;  // the measure now sounding, as the plan counts (5.5: half through 5)
    bool ended = false;  // the song played to its end (once)
    int error = 0;       // a failure while playing (once), with its text
    std::string errorText;
  };

  virtual ~ListenEngine() = default;
  // The MIDI outputs, named as Volbren's device list names them.
  virtual std::vector<std::string> Devices() = 0;
  // The bytes of the prepared song and the lead-in measures written before
  // its measure 1. 0, or a code with the reason.
  virtual int SetSong(std::span<const uint8_t> outputMid, int leadInMeasures,
                      std::string& error) = 0;
  // Plays from `measure` to output `device`: the song alone, or as Volbren
  // plays it to a keyboard of `keyboard`'s family. 0, or a code with the reason.
  virtual int Play(int measure, int device, std::optional<PerformanceSettings> keyboard,
                   std::string& error) = 0;
  // Silences everything at once: MIDI stop and All Notes Off on every channel.
  virtual void Stop() = 0;
  virtual Status Poll() = 0;
};
