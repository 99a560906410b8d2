// The control on the real monotonic clock, with the player on its own thread.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "quenta/EventHandOver.h"
#include "quenta/MonotonicClock.h"
#include "quenta/QuentaControlImpl.h"
#include "quenta/devices/HeldHeaders.h"
#include "quenta/devices/OutRings.h"
#include "tests/quenta/DialogThread.h"
#include "tests/quenta/VirtualDevice.h"

namespace {
struct RealRig {
  RealRig() {
    std::vector<std::unique_ptr<MidiBackend>> backends;
    backends.push_back(std::make_unique<VirtualBackend>(log, *clock));
    control = std::make_unique<QuentaControlImpl>(dialog.Poster(), std::move(backends), clock);
    control->SetEventSink(&sink);
    control->GetDevCount();
    control->SetDevIndex(0);
    control->OpenDev();
  }
  void Queue(int status, int d1, int d2, int32_t t, int32_t tag) {
    control->SetMsgStatus(static_cast<int16_t>(status));
    control->SetMsgData1(static_cast<int16_t>(d1));
    control->SetMsgData2(static_cast<int16_t>(d2));
    control->SetMsgTimeMs(t);
    control->SetMsgTag(tag);
    control->QueueMsg();
  }
  std::shared_ptr<MonotonicClock> clock = std::make_shared<MonotonicClock>();
  std::shared_ptr<VirtualLog> log = std::make_shared<VirtualLog>();
  DialogQueue dialog;
  RecordingSink sink;
  std::unique_ptr<QuentaControlImpl> control;
};
}  // namespace

TEST(QuentaThreads, StopPlayMidPlaySendsNothingMoreAndNoLateEvents) {
  RealRig rig;
  for (int32_t t = 0; t < 2000; ++t) rig.Queue(0x90, 0x3C, 0x64, t, t + 1);
  rig.control->Play();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  rig.control->StopPlay();
  const std::size_t sent = rig.log->Count();
  EXPECT_GT(sent, 0u);
  EXPECT_LT(sent, 2000u);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  rig.dialog.RunAll();
  EXPECT_EQ(rig.log->Count(), sent);
  EXPECT_TRUE(rig.sink.events.empty());
}

TEST(QuentaThreads, LongMessagesFromTheDialogGoOutWholeWhileThePlayerSends) {
  RealRig rig;
  rig.log->deferDone = true;  // done arrives from the player's thread
  for (int32_t t = 0; t < 300; ++t) rig.Queue(0xF8, 0, 0, t, 0);
  rig.Queue(0xFC, 0, 0, 300, 0);
  rig.control->Play();
  const int32_t handle = rig.control->GetDevHandle();
  uint8_t buffer[7] = {0xF0, 0x43, 0x7E, 0x00, 0x00, 0x7F, 0xF7};
  MidiHdr hdr;
  int sent = 0;
  for (uint8_t ss = 0; ss < 40; ++ss) {
    buffer[4] = ss;
    hdr.data = buffer;
    hdr.length = sizeof buffer;
    ASSERT_EQ(rig.control->PrepareHeader(handle, &hdr), midiout::kNoError);
    ASSERT_EQ(rig.control->LongMsg(handle, &hdr), midiout::kNoError);
    // The buffer is left alone until the device is done with it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while ((hdr.flags.load() & midiout::kDone) == 0 && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_NE(hdr.flags.load() & midiout::kDone, 0u);
    ASSERT_EQ(rig.control->UnprepareHeader(handle, &hdr), midiout::kNoError);
    ++sent;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (rig.sink.events.empty() && std::chrono::steady_clock::now() < limit) {
    rig.dialog.RunAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(rig.sink.events, (std::vector<std::string>{"end"}));
  int clocks = 0, next = 0;
  for (const auto& r : rig.log->Records()) {
    if (r.from == Producer::kPlayer) {
      clocks += r.bytes == std::vector<uint8_t>{0xF8};
      continue;
    }
    ASSERT_EQ(r.bytes.size(), 7u);
    EXPECT_EQ(r.bytes[4], next++);
    EXPECT_EQ(r.bytes.front(), 0xF0);
    EXPECT_EQ(r.bytes.back(), 0xF7);
  }
  EXPECT_EQ(clocks, 300);
  EXPECT_EQ(next, sent);
}

// The product clock: waits until an absolute deadline, and Wake() ends a wait
// at once, also one that has not begun yet.
TEST(QuentaClock, SleepsToTheDeadlineAndWakeCutsItShort) {
  using std::chrono::milliseconds;
  MonotonicClock clock;
  constexpr int64_t kMs = 1'000'000;
  const int64_t t0 = clock.Now();
  clock.SleepUntil(t0 + 20 * kMs);
  EXPECT_GE(clock.Now(), t0 + 20 * kMs);

  clock.Wake();  // before the wait
  const int64_t t1 = clock.Now();
  clock.SleepUntil(t1 + 10'000 * kMs);
  EXPECT_LT(clock.Now() - t1, 1'000 * kMs);

  std::thread waker([&] {
    std::this_thread::sleep_for(milliseconds(20));
    clock.Wake();
  });
  const int64_t t2 = clock.Now();
  clock.SleepUntil(t2 + 10'000 * kMs);
  const int64_t slept = clock.Now() - t2;
  waker.join();
  EXPECT_GE(slept, 15 * kMs);
  EXPECT_LT(slept, 1'000 * kMs);

  // Each Wake ends one wait only: the next one sleeps to its deadline.
  const int64_t t3 = clock.Now();
  clock.SleepUntil(t3 + 20 * kMs);
  EXPECT_GE(clock.Now(), t3 + 20 * kMs);
}

// Two threads at once on the rings the real-time paths share: the player's
// and the dialog's producers against one consumer (as the JACK process
// callback and the monitor's printer take them), with Stop's drop between,
// and the event ring from the player to the dialog. Run under ThreadSanitizer.
TEST(QuentaThreads, RingsStayWholeAndOrderedUnderTwoProducersAndAConsumer) {
  OutRings rings(1 << 12);
  std::atomic<bool> done{false};
  std::thread player([&] {
    for (uint32_t i = 0; i < 20000; ++i) {
      const uint8_t bytes[3] = {0x90, static_cast<uint8_t>(i & 0x7F), 0x40};
      while (!rings.Write(Producer::kPlayer, bytes, 3, i)) std::this_thread::yield();
    }
  });
  std::thread dialog([&] {
    for (uint32_t i = 0; i < 2000; ++i) {
      uint8_t sysex[7] = {0xF0, 0x43, 0x7E, 0, static_cast<uint8_t>(i & 0x7F), 0x7F, 0xF7};
      while (!rings.Write(Producer::kDialog, sysex, 7, i * 10)) std::this_thread::yield();
    }
  });
  std::size_t shorts = 0, longs = 0;
  int64_t lastShort = -1, lastLong = -1;
  bool whole = true;
  while (shorts < 20000 || longs < 2000) {
    OutRings::Head head{};
    Producer from{};
    if (!rings.Front(head, from)) {
      std::this_thread::yield();
      continue;
    }
    uint8_t bytes[16] = {};
    rings.Read(from, head, bytes);
    rings.Pop(from, head);
    if (from == Producer::kPlayer) {
      whole &= head.size == 3 && bytes[0] == 0x90 && head.dueNs > lastShort;
      lastShort = head.dueNs;
      ++shorts;
    } else {
      whole &= head.size == 7 && bytes[0] == 0xF0 && bytes[6] == 0xF7 && head.dueNs > lastLong;
      lastLong = head.dueNs;
      ++longs;
    }
  }
  player.join();
  dialog.join();
  EXPECT_TRUE(whole);
  EXPECT_TRUE(rings.Empty());

  // The events' ring: every tag in order, and the end always has room.
  EventHandOver events;
  std::thread poster([&] {
    for (int32_t t = 1; t <= 5000; ++t) {
      PlayedEvent e;
      e.tag = t;
      while (!events.Post(e)) std::this_thread::yield();
    }
    PlayedEvent end;
    end.kind = PlayedEvent::Kind::kEnd;
    EXPECT_TRUE(events.Post(end));
    done = true;
  });
  int32_t next = 1;
  bool ended = false;
  while (!ended) {
    PlayedEvent e;
    if (!events.Next(e)) {
      std::this_thread::yield();
      continue;
    }
    if (e.kind == PlayedEvent::Kind::kEnd) {
      ended = true;
    } else {
      EXPECT_EQ(e.tag, next);
      ++next;
    }
  }
  poster.join();
  EXPECT_EQ(next, 5001);
  EXPECT_TRUE(done);
}

// Held done flags handed back from another thread while the owner holds new
// ones, and a failure's sweep racing both: every flag comes back exactly
// once, done and out of the queue.
TEST(QuentaThreads, HeldHeadersGiveEachFlagBackOnceAcrossThreads) {
  HeldHeaders held;
  constexpr int kFlags = 4000;
  std::vector<std::atomic<uint32_t>> flags(kFlags);
  SpscRing<uint32_t> slots(64);
  std::thread releaser([&] {
    for (int n = 0; n < kFlags;) {
      uint32_t slot = 0;
      if (!slots.Pop(slot)) {
        std::this_thread::yield();
        continue;
      }
      held.Release(slot);
      ++n;
      if (n % 1000 == 0) held.ReleaseAll();
    }
  });
  for (int i = 0; i < kFlags; ++i) {
    flags[static_cast<std::size_t>(i)] = midiout::kPrepared | midiout::kInQueue;
    uint32_t slot = HeldHeaders::kNoSlot;
    while ((slot = held.Hold(&flags[static_cast<std::size_t>(i)])) == HeldHeaders::kNoSlot)
      std::this_thread::yield();
    while (!slots.Push(slot)) std::this_thread::yield();
  }
  releaser.join();
  held.ReleaseAll();
  for (const auto& f : flags) EXPECT_EQ(f.load(), midiout::kPrepared | midiout::kDone);
}
