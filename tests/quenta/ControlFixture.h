/*
 * A gtest fixture that builds a QuentaControlImpl over a single VirtualBackend, which records what
 * it is handed into a shared VirtualLog. The backend and control share a ManualClock, and posted
 * events wait in a DialogQueue. Tests stage or queue messages, then call Play. PlayTo advances the
 * clock and runs the posted events. SentBytes and SentAtNs read the log back, with times measured
 * from Play.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "quenta/QuentaControlImpl.h"
#include "tests/quenta/DialogThread.h"
#include "tests/quenta/ManualClock.h"
#include "tests/quenta/VirtualDevice.h"

// A control on the manual clock with one virtual device, opened.
class ControlFixture : public ::testing::Test {
 protected:
  static constexpr int64_t kMs = ManualClock::kMs;

  void SetUp() override {
    std::vector<std::unique_ptr<MidiBackend>> backends;
    // The backend gets the clock by reference, which the fixture's shared_ptr member keeps alive.
    backends.push_back(std::make_unique<VirtualBackend>(log, *clock));
    control = std::make_unique<QuentaControlImpl>(dialog.Poster(), std::move(backends), clock);
    control->SetEventSink(&sink);
    // A fatal failure here returns from SetUp, and gtest then skips the test body.
    ASSERT_EQ(control->GetDevCount(), 1);
    control->SetDevIndex(0);
    control->OpenDev();
  }
  // Destroys the control while every other member of the fixture still exists.
  void TearDown() override { control.reset(); }

  // Every field is set, so nothing carries over from a previously staged message; the ints are
  // narrowed to int16_t.
  void Stage(int status, int data1, int data2, int32_t timeMs = 0, int32_t tag = 0) {
    control->SetMsgStatus(static_cast<int16_t>(status));
    control->SetMsgData1(static_cast<int16_t>(data1));
    control->SetMsgData2(static_cast<int16_t>(data2));
    control->SetMsgTimeMs(timeMs);
    control->SetMsgTag(tag);
  }
  void Queue(int status, int data1, int data2, int32_t timeMs, int32_t tag = 0) {
    Stage(status, data1, data2, timeMs, tag);
    control->QueueMsg();
  }
  void Play() {
    // Taken before Play, so PlayTo targets and SentAtNs values count from this instant.
    start = clock->Now();
    control->Play();
  }
  // Moves the clock to `ms` after Play and runs the dialog's posted events.
  void PlayTo(int64_t ms) {
    clock->AdvanceTo(start + ms * kMs);
    dialog.RunAll();
  }
  std::vector<std::vector<uint8_t>> SentBytes() const {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& r : log->Records()) out.push_back(r.bytes);
    return out;
  }
  std::vector<int64_t> SentAtNs() const {
    std::vector<int64_t> out;
    for (const auto& r : log->Records()) out.push_back(r.handedNs - start);
    return out;
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<VirtualLog> log = std::make_shared<VirtualLog>();
  DialogQueue dialog;
  RecordingSink sink;
  std::unique_ptr<QuentaControlImpl> control;
  int64_t start = 0;
};
