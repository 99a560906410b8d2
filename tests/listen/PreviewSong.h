#pragma once

#include <cstdint>
#include <vector>

#include "prepare/Format1Writer.h"

// A prepared song for the preview's checks: 4/4, Division 480, 120 bpm and
// 60 bpm from measure 2 (half speed), a marker on every measure (measure 1
// pre-start, 2 main A, 3 pass, 4 fill, 5 main B), and two parts:
//
//   channel 1: bank 1, program 5, pan 20, a note in measure 1; program 7 and
//              sustain in measure 2, a volume change (not read by Load), a
//              bend, and a note held from measure 2 into measure 3; note 64
//              in measure 3, note 67 in measure 5
//   channel 2: program 33; note 40 in measure 3
//
// A measure is 1920 ticks; played from measure 3 (tick 3840, 4000 ms at the
// first tempo) the state in force is bank 1, program 7, pan 20, sustain on,
// bend 0x50 on channel 1 and program 33 on channel 2, at half speed.
inline std::vector<uint8_t> PreviewSongBytes() {
  using prep::Out;
  const std::vector<prep::OutEvent> conductor{
      Out(0, {0xFF, 0x58, 0x04, 4, 2, 24, 8}),
      Out(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}),
      Out(1920, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}),
  };
  const std::vector<prep::OutEvent> markers{
      Out(0, {0x99, 56, 0}),      Out(1920, {0x99, 57, 100}), Out(2040, {0x89, 57, 64}),
      Out(3840, {0x99, 62, 0}),   Out(5760, {0x99, 61, 100}), Out(5880, {0x89, 61, 64}),
      Out(7680, {0x99, 58, 100}), Out(7800, {0x89, 58, 64}),
  };
  const std::vector<prep::OutEvent> one{
      Out(0, {0xB0, 0, 1}),       Out(0, {0xC0, 5}),          Out(0, {0x90, 60, 100}),
      Out(100, {0xB0, 10, 20}),   Out(960, {0x80, 60, 64}),   Out(1920, {0xC0, 7}),
      Out(2000, {0xB0, 64, 127}), Out(2500, {0xB0, 7, 80}),   Out(2920, {0x90, 62, 100}),
      Out(3000, {0xE0, 0, 0x50}), Out(3840, {0x90, 64, 100}), Out(4340, {0x80, 62, 64}),
      Out(4800, {0x80, 64, 64}),  Out(7680, {0x90, 67, 100}), Out(9000, {0x80, 67, 64}),
  };
  const std::vector<prep::OutEvent> two{
      Out(0, {0xC1, 33}),
      Out(3840, {0x91, 40, 100}),
      Out(4800, {0x81, 40, 64}),
  };
  return prep::WriteFormat1({conductor, markers, one, two}, 480);
}
