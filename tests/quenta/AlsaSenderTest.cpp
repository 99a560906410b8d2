#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "quenta/MonotonicNow.h"
#include "quenta/devices/alsa/AlsaSender.h"
#include "transport/MidiLongOut.h"

namespace {

constexpr AlsaRoute kRoute{3, 4, 24, 0};

// The chosen port, played by the test: it records what reaches it, can hold
// a system exclusive write inside the port (a writer stuck mid-message),
// and can refuse writes.
class FakePort : public AlsaPortSeam {
 public:
  struct Event {
    int type;
    std::vector<uint8_t> bytes;  // a note's three, or a system exclusive chunk
  };

  int Output(snd_seq_event_t& ev) override {
    if (ev.dest.client == SND_SEQ_ADDRESS_SUBSCRIBERS) return 0;
    std::unique_lock lock(mutex);
    if (error != 0) return error;
    if (ev.type == SND_SEQ_EVENT_SYSEX) {
      inSysEx = true;
      changed.notify_all();
      changed.wait(lock, [this] { return !holdSysEx; });
      inSysEx = false;
      const auto* p = static_cast<const uint8_t*>(ev.data.ext.ptr);
      events.push_back({ev.type, {p, p + ev.data.ext.len}});
    } else {
      events.push_back({ev.type, {ev.data.note.channel, ev.data.note.note, ev.data.note.velocity}});
    }
    changed.notify_all();
    return 0;
  }
  int ReceiverRoom() override {
    std::lock_guard lock(mutex);
    asked = true;
    changed.notify_all();
    return room.load();
  }
  int64_t Now() override { return MonotonicNowNs(); }

  void WaitInSysEx() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return inSysEx; });
  }
  void WaitRoomAsked() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return asked; });
  }
  void Release() {
    std::lock_guard lock(mutex);
    holdSysEx = false;
    changed.notify_all();
  }
  std::vector<Event> Events() {
    std::lock_guard lock(mutex);
    return events;
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool holdSysEx = false;
  bool inSysEx = false;
  bool asked = false;  // the writer has asked for the receiver's room
  int error = 0;
  std::atomic<int> room{-1};  // free queue cells; -1: a kernel driver
  std::vector<Event> events;
};

// A port of a kernel driver (USB, a MIDI interface) as the kernel runs it:
// no input queue, a 4 KiB buffer that a 31,250-baud wire drains, and every
// write succeeds; what does not fit is dropped.
class KernelPort : public AlsaPortSeam {
 public:
  static constexpr std::size_t kBuffer = 4096;
  static constexpr int64_t kNsPerByte = 320'000;

  KernelPort() { snd_midi_event_new(64, &decoder_); }
  ~KernelPort() override { snd_midi_event_free(decoder_); }
  KernelPort(const KernelPort&) = delete;
  KernelPort& operator=(const KernelPort&) = delete;

  int Output(snd_seq_event_t& ev) override {
    if (ev.dest.client == SND_SEQ_ADDRESS_SUBSCRIBERS) return 0;
    std::lock_guard lock(mutex_);
    std::vector<uint8_t> bytes;
    if (ev.type == SND_SEQ_EVENT_SYSEX) {
      const auto* p = static_cast<const uint8_t*>(ev.data.ext.ptr);
      bytes.assign(p, p + ev.data.ext.len);
    } else {
      uint8_t buf[16];
      snd_midi_event_reset_decode(decoder_);
      const long n = snd_midi_event_decode(decoder_, buf, sizeof buf, &ev);
      bytes.assign(buf, buf + std::max(n, 0L));
    }
    const int64_t now = MonotonicNowNs();
    fill_ = std::max<int64_t>(0, fill_ - (now - drainedAt_) / kNsPerByte);
    drainedAt_ = now - (now - drainedAt_) % kNsPerByte;
    if (fill_ + static_cast<int64_t>(bytes.size()) > static_cast<int64_t>(kBuffer)) {
      dropped_ += bytes.size();
      return 0;
    }
    fill_ += static_cast<int64_t>(bytes.size());
    wire_.insert(wire_.end(), bytes.begin(), bytes.end());
    return 0;
  }
  int ReceiverRoom() override { return -1; }
  int64_t Now() override { return MonotonicNowNs(); }

  std::vector<uint8_t> Wire() {
    std::lock_guard lock(mutex_);
    return wire_;
  }
  std::size_t Dropped() {
    std::lock_guard lock(mutex_);
    return dropped_;
  }

 private:
  std::mutex mutex_;
  snd_midi_event_t* decoder_ = nullptr;
  int64_t fill_ = 0;
  int64_t drainedAt_ = 0;
  std::size_t dropped_ = 0;
  std::vector<uint8_t> wire_;  // what the keyboard gets, in order
};

std::vector<uint8_t> SysEx(std::size_t size, uint8_t mark) {
  std::vector<uint8_t> msg(size, mark);
  msg.front() = 0xF0;
  msg.back() = 0xF7;
  return msg;
}

std::vector<uint8_t> Note(uint8_t key) {
  return {0x90, key, 100};
}

bool Done(const std::atomic<uint32_t>& flags) {
  return (flags.load() & midiout::kDone) != 0 && (flags.load() & midiout::kInQueue) == 0;
}

class CountingSignal : public FailureSignal {
 public:
  void Raise() override { ++raised; }
  std::atomic<int> raised{0};
};

}  // namespace

// The writer is stuck inside the port with the dialog's long message; the
// player hands over its notes all the same (a Send that waited for the
// writer or the dialog would never return), and they follow the message whole.
TEST(AlsaSender, ThePlayerHandsOverWhileTheDialogsLongMessageIsStuckInThePort) {
  FakePort port;
  port.holdSysEx = true;
  AlsaSender sender(port);
  std::string error;
  ASSERT_TRUE(sender.Start(kRoute, error)) << error;
  const std::vector<uint8_t> dump = SysEx(20, 0x11);
  std::atomic<uint32_t> flags{midiout::kInQueue};
  std::thread dialog([&] {
    EXPECT_TRUE(sender.Send(dump.data(), dump.size(), MonotonicNowNs(), Producer::kDialog, &flags));
  });
  port.WaitInSysEx();
  for (uint8_t key = 60; key < 64; ++key) {
    const std::vector<uint8_t> note = Note(key);
    EXPECT_TRUE(
        sender.Send(note.data(), note.size(), MonotonicNowNs(), Producer::kPlayer, nullptr));
  }
  dialog.join();
  EXPECT_TRUE(port.Events().empty()) << "a note went out inside the long message";
  EXPECT_FALSE(Done(flags)) << "given back before its bytes went out";
  port.Release();
  sender.Close();
  EXPECT_TRUE(Done(flags));
  const std::vector<FakePort::Event> events = port.Events();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].bytes, dump);
  for (std::size_t i = 1; i < events.size(); ++i) EXPECT_EQ(events[i].bytes[1], 59 + i);
}

// Both producers at once, with the receiver refusing now and then: Close
// delivers everything, each producer's messages in order, each long message
// in consecutive chunks with nothing between them.
TEST(AlsaSender, BothProducersAtOnceArriveWholeAndInOrder) {
  for (const bool refusing : {false, true}) {
    SCOPED_TRACE(refusing ? "a receiver that refuses" : "a receiver that takes all");
    FakePort port;
    AlsaSender sender(port);
    std::string error;
    ASSERT_TRUE(sender.Start(kRoute, error)) << error;
    constexpr int kNotes = 500;
    constexpr int kDumps = 20;
    std::atomic<bool> stop{false};
    std::thread flaky;
    if (refusing) {
      flaky = std::thread([&] {
        while (!stop.load()) {
          {
            std::lock_guard lock(port.mutex);
            port.error = port.error == 0 ? -EAGAIN : 0;
          }
          std::this_thread::yield();
        }
        std::lock_guard lock(port.mutex);
        port.error = 0;
      });
    }
    std::thread dialog([&] {
      for (int i = 0; i < kDumps; ++i) {
        const std::vector<uint8_t> dump = SysEx(70, static_cast<uint8_t>(i));
        EXPECT_TRUE(
            sender.Send(dump.data(), dump.size(), MonotonicNowNs(), Producer::kDialog, nullptr));
      }
    });
    for (int i = 0; i < kNotes; ++i) {
      const std::vector<uint8_t> note = Note(static_cast<uint8_t>(i % 128));
      EXPECT_TRUE(
          sender.Send(note.data(), note.size(), MonotonicNowNs(), Producer::kPlayer, nullptr));
    }
    dialog.join();
    stop.store(true);
    if (flaky.joinable()) flaky.join();
    sender.Close();
    EXPECT_FALSE(sender.Failed()) << sender.ErrorText();
    int notes = 0;
    int dumps = 0;
    std::vector<uint8_t> dump;
    for (const FakePort::Event& ev : port.Events()) {
      if (ev.type != SND_SEQ_EVENT_SYSEX) {
        ASSERT_TRUE(dump.empty()) << "a note inside long message " << dumps;
        EXPECT_EQ(ev.bytes[1], notes % 128);
        ++notes;
        continue;
      }
      dump.insert(dump.end(), ev.bytes.begin(), ev.bytes.end());
      if (dump.back() != 0xF7) continue;
      EXPECT_EQ(dump, SysEx(70, static_cast<uint8_t>(dumps)));
      ++dumps;
      dump.clear();
    }
    EXPECT_EQ(notes, kNotes);
    EXPECT_EQ(dumps, kDumps);
  }
}

// Stop while the receiver is full: the message being written is given up,
// what waited is dropped, every header is back when DropPending returns, and
// what comes after goes out.
TEST(AlsaSender, DropPendingGivesBackEveryHeaderAndSendsWhatFollows) {
  FakePort port;
  port.room.store(0);  // a user client with a full queue
  AlsaSender sender(port);
  std::string error;
  ASSERT_TRUE(sender.Start(kRoute, error)) << error;
  std::vector<std::atomic<uint32_t>> flags(3);
  for (std::size_t i = 0; i < flags.size(); ++i) {
    flags[i].store(midiout::kInQueue);
    const std::vector<uint8_t> dump = SysEx(10, static_cast<uint8_t>(i));
    ASSERT_TRUE(
        sender.Send(dump.data(), dump.size(), MonotonicNowNs(), Producer::kDialog, &flags[i]));
  }
  port.WaitRoomAsked();  // the writer waits with the first message
  sender.DropPending();
  for (const auto& f : flags) EXPECT_TRUE(Done(f));
  port.room.store(100);
  const std::vector<uint8_t> note = Note(70);
  EXPECT_TRUE(sender.Send(note.data(), note.size(), MonotonicNowNs(), Producer::kDialog, nullptr));
  sender.Close();
  const std::vector<FakePort::Event> events = port.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].bytes[1], 70);
}

// A port that fails: the producer that finds it gets false, the failure is
// raised once whoever finds it next, and no header stays held.
TEST(AlsaSender, AFailureIsReportedOnceAndHoldsNoHeader) {
  FakePort port;
  port.holdSysEx = true;
  AlsaSender sender(port);
  auto signal = std::make_shared<CountingSignal>();
  sender.SignalFailureTo(signal);
  std::string error;
  ASSERT_TRUE(sender.Start(kRoute, error)) << error;
  std::atomic<uint32_t> stuck{midiout::kInQueue};
  std::atomic<uint32_t> waiting{midiout::kInQueue};
  const std::vector<uint8_t> dump = SysEx(10, 1);
  ASSERT_TRUE(sender.Send(dump.data(), dump.size(), MonotonicNowNs(), Producer::kDialog, &stuck));
  port.WaitInSysEx();
  ASSERT_TRUE(sender.Send(dump.data(), dump.size(), MonotonicNowNs(), Producer::kDialog, &waiting));
  sender.Fail("the MIDI port is gone");
  sender.Fail("something else");
  EXPECT_TRUE(Done(stuck));
  EXPECT_TRUE(Done(waiting));
  const std::vector<uint8_t> note = Note(60);
  EXPECT_FALSE(sender.Send(note.data(), note.size(), MonotonicNowNs(), Producer::kPlayer, nullptr));
  port.Release();
  sender.Close();
  EXPECT_TRUE(sender.Failed());
  EXPECT_EQ(sender.ErrorText(), "the MIDI port is gone");
  EXPECT_EQ(signal->raised.load(), 1);
}

// Every byte to a port without a queue of its own is metered against the
// wire behind it, on every path: nothing overflows the kernel's buffer,
// everything arrives in order and whole, and the player never waits.
TEST(AlsaSender, APortWithoutAQueueIsFedNoFasterThanItsWireDrains) {
  // What the player and the dialog hand over, appended to `want` in the
  // order the keyboard must get it.
  struct Case {
    const char* name;
    std::function<void(AlsaSender&, std::vector<uint8_t>& want)> play;
  };
  std::vector<std::atomic<uint32_t>> headers(20);
  const auto note = [](int i) {
    return std::vector<uint8_t>{static_cast<uint8_t>(i % 2 ? 0x80 : 0x90),
                                static_cast<uint8_t>(36 + (i / 2) % 48),
                                static_cast<uint8_t>(i % 2 ? 0 : 100)};
  };
  const auto send = [](AlsaSender& sender, const std::vector<uint8_t>& msg, Producer from,
                       std::vector<uint8_t>& want, std::atomic<uint32_t>* done = nullptr) {
    EXPECT_TRUE(sender.Send(msg.data(), msg.size(), MonotonicNowNs(), from, done));
    want.insert(want.end(), msg.begin(), msg.end());
  };
  const Case cases[] = {
      {"the dialog's burst of 3,000 short and 20 long messages, closed at once",
       [&](AlsaSender& sender, std::vector<uint8_t>& want) {
         for (int i = 0; i < 3000; ++i) {
           send(sender, note(i), Producer::kDialog, want);
           if (i >= 20) continue;
           std::atomic<uint32_t>& flags = headers[static_cast<std::size_t>(i)];
           flags.store(midiout::kPrepared | midiout::kInQueue);
           send(sender, SysEx(7, static_cast<uint8_t>(i)), Producer::kDialog, want, &flags);
         }
       }},
      {"a dense passage: the player's 1,500 notes due at once",
       [&](AlsaSender& sender, std::vector<uint8_t>& want) {
         for (int i = 0; i < 1500; ++i) send(sender, note(i), Producer::kPlayer, want);
       }},
      {"the player's backlog after a stall, then the notes that follow it on time",
       [&](AlsaSender& sender, std::vector<uint8_t>& want) {
         for (int i = 0; i < 1500; ++i) send(sender, note(i), Producer::kPlayer, want);
         for (int i = 0; i < 20; ++i) {
           std::this_thread::sleep_for(std::chrono::milliseconds(5));
           send(sender, note(i), Producer::kPlayer, want);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KernelPort port;
    AlsaSender sender(port);
    std::string error;
    ASSERT_TRUE(sender.Start(kRoute, error)) << error;
    std::vector<uint8_t> want;
    c.play(sender, want);
    // Handed over long before the wire could carry it: nothing waited for it.
    EXPECT_LT(port.Wire().size(), want.size());
    sender.Close();
    EXPECT_FALSE(sender.Failed()) << sender.ErrorText();
    EXPECT_EQ(port.Dropped(), 0u);
    EXPECT_TRUE(port.Wire() == want) << "got " << port.Wire().size() << " bytes of " << want.size();
  }
  for (const auto& flags : headers) EXPECT_TRUE(Done(flags));
}

// A failure found on another thread (the port watcher) while the dialog's
// long messages are held: by the time the dialog sees it, every header is
// back and no thread touches one again, so the dialog frees them at once.
// A race: ThreadSanitizer (and the done check) catch a header touched late.
TEST(AlsaSender, EveryHeaderIsBackBeforeAFailureShows) {
  constexpr int kTries = 100;
  constexpr int kHeaders = 64;  // every place the device has
  int notBack = 0;
  for (int t = 0; t < kTries; ++t) {
    FakePort port;
    port.holdSysEx = true;
    AlsaSender sender(port);
    std::string error;
    ASSERT_TRUE(sender.Start(kRoute, error)) << error;
    std::vector<std::atomic<uint32_t>*> headers;
    const std::vector<uint8_t> dump = SysEx(10, 1);
    for (int i = 0; i < kHeaders; ++i) {
      headers.push_back(new std::atomic<uint32_t>(midiout::kPrepared | midiout::kInQueue));
      ASSERT_TRUE(
          sender.Send(dump.data(), dump.size(), MonotonicNowNs(), Producer::kDialog, headers[i]));
      if (i == 0) port.WaitInSysEx();  // the writer holds the first inside the port
    }
    std::thread watcher([&] {
      sender.Fail("the MIDI port is gone");
      port.Release();
    });
    while (!sender.Failed()) {
    }
    for (std::atomic<uint32_t>* header : headers) {
      if (!Done(*header)) ++notBack;
      delete header;
    }
    watcher.join();
    sender.Close();
  }
  EXPECT_EQ(notBack, 0) << "headers not given back when the failure showed";
}
