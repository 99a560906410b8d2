#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "quenta/QuentaControl.h"

// The benchmark schedule: a message every millisecond (note on and off in
// turn) plus the MIDI clock at 120 beats per minute, 24 per beat.
struct BenchMsg {
  int16_t status, data1, data2;
  int32_t timeMs;
};

inline std::vector<BenchMsg> MakeBenchSchedule(int seconds) {
  std::vector<BenchMsg> s;
  const int32_t lengthMs = seconds * 1000;
  for (int32_t t = 0; t < lengthMs; ++t)
    s.push_back({static_cast<int16_t>(t % 2 == 0 ? 0x90 : 0x80), static_cast<int16_t>(60 + t % 12),
                 static_cast<int16_t>(t % 2 == 0 ? 100 : 0), t});
  for (int32_t i = 0; i * 125 / 6 < lengthMs; ++i) s.push_back({0xF8, 0, 0, i * 125 / 6});
  return s;
}

inline void QueueAll(CQuentactrl1& control, const std::vector<BenchMsg>& schedule) {
  for (const BenchMsg& m : schedule) {
    control.SetMsgStatus(m.status);
    control.SetMsgData1(m.data1);
    control.SetMsgData2(m.data2);
    control.SetMsgTimeMs(m.timeMs);
    control.SetMsgTag(0);
    control.QueueMsg();
  }
}

// Notes the end of a run, or its failure with the control's text.
class EndSink : public QuentaEvents {
 public:
  void OnTagPlayed(int32_t&) override {}
  void OnPlayEnd() override { ended = true; }
  void OnError(int16_t&, std::string& text) override {
    std::fprintf(stderr, "Error: %s\n", text.c_str());
    failed = true;
  }
  std::atomic<bool> ended{false}, failed{false};
};
