#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <vector>

#include "quenta/devices/alsa/AlsaAnnounce.h"
#include "quenta/devices/alsa/AlsaWriter.h"

namespace {

constexpr AlsaRoute kRoute{3, 4, 24, 0};

// What a write carried, and when.
struct Written {
  int64_t atNs;
  int type;
  bool toSubscribers;
  std::vector<uint8_t> bytes;  // system exclusive data
};

// The sequencer and the clock, played by the test: each write answers with
// the next scripted code (then 0), each pause moves the clock on.
class FakeSeam : public AlsaSeam {
 public:
  int Output(snd_seq_event_t& ev) override {
    const bool subs = ev.dest.client == SND_SEQ_ADDRESS_SUBSCRIBERS;
    int rc = 0;
    if (!subs && !answers.empty()) {
      rc = answers.front();
      answers.pop_front();
    }
    if (subs) rc = subscriberAnswer;
    if (rc >= 0 || subs) {
      Written w{now, ev.type, subs, {}};
      if (ev.type == SND_SEQ_EVENT_SYSEX) {
        const auto* p = static_cast<const uint8_t*>(ev.data.ext.ptr);
        w.bytes.assign(p, p + ev.data.ext.len);
      }
      if (!subs) {
        EXPECT_EQ(ev.dest.client, kRoute.destClient);
        EXPECT_EQ(ev.dest.port, kRoute.destPort);
        if (room >= 0 && rc >= 0) {
          // The kernel's cost of an event in a receiver's queue.
          const unsigned cell = sizeof(snd_seq_event_t);
          const int cells = ev.type == SND_SEQ_EVENT_SYSEX
                                ? 1 + static_cast<int>((ev.data.ext.len + cell - 1) / cell)
                                : 1;
          EXPECT_GE(room, cells) << "written to a full queue: it would lose all it holds";
          room -= cells;
        }
      }
      EXPECT_EQ(ev.source.port, subs ? kRoute.ownPort : kRoute.linkPort);
      if (rc >= 0) written.push_back(w);
    }
    return rc;
  }
  int ReceiverRoom() override {
    ++roomQuestions;
    if (!rooms.empty()) {
      room = rooms.front();
      rooms.pop_front();
    }
    return room;
  }
  int64_t Now() override { return now; }
  bool Pause(int64_t ns) override {
    if (pausesLeft == 0) return false;
    if (pausesLeft > 0) --pausesLeft;
    now += ns;
    return true;
  }

  // Written to the chosen port only.
  std::vector<Written> ToPort() const {
    std::vector<Written> out;
    for (const Written& w : written)
      if (!w.toSubscribers) out.push_back(w);
    return out;
  }

  int64_t now = 1'000'000'000;
  std::deque<int> answers;
  int subscriberAnswer = 0;
  // The receiver's free queue cells (-1: it keeps no queue), taken from
  // `rooms` at each question while it holds answers.
  int room = -1;
  std::deque<int> rooms;
  int roomQuestions = 0;
  int pausesLeft = -1;  // pauses granted before one is cut short; -1: all
  std::vector<Written> written;
};

std::vector<uint8_t> SysEx(std::size_t size) {
  std::vector<uint8_t> msg(size);
  msg.front() = 0xF0;
  for (std::size_t i = 1; i + 1 < size; ++i) msg[i] = static_cast<uint8_t>(i % 128);
  msg.back() = 0xF7;
  return msg;
}

}  // namespace

TEST(AlsaWriter, SysExGoesOutWholeInChunksPacedToTheWire) {
  struct Case {
    std::size_t size;
    std::size_t chunks;
  };
  for (const Case c : {Case{7, 1}, Case{32, 1}, Case{33, 2}, Case{8000, 250}, Case{16384, 512}}) {
    SCOPED_TRACE(c.size);
    FakeSeam seam;
    AlsaWriter writer(seam, kRoute);
    const std::vector<uint8_t> msg = SysEx(c.size);
    const int64_t start = seam.now;
    ASSERT_EQ(writer.Write(msg.data(), msg.size()), AlsaWriter::Result::kSent);

    const std::vector<Written> port = seam.ToPort();
    ASSERT_EQ(port.size(), c.chunks);
    std::vector<uint8_t> joined;
    std::size_t before = 0;
    for (const Written& w : port) {
      EXPECT_EQ(w.type, SND_SEQ_EVENT_SYSEX);
      EXPECT_LE(w.bytes.size(), AlsaWriter::kChunkBytes);
      // No chunk leaves while more than kAheadBytes of what went before it
      // are still on the wire.
      const auto wireNs = static_cast<int64_t>(before) * AlsaWriter::kWireNsPerByte;
      const int64_t ahead =
          static_cast<int64_t>(AlsaWriter::kAheadBytes) * AlsaWriter::kWireNsPerByte;
      EXPECT_GE(w.atNs - start, wireNs - ahead);
      // ... and none waits longer than that.
      EXPECT_LE(w.atNs - start, std::max<int64_t>(0, wireNs - ahead));
      before += w.bytes.size();
      joined.insert(joined.end(), w.bytes.begin(), w.bytes.end());
    }
    EXPECT_EQ(joined, msg);
    // Every chunk also went to the subscribers of Volbren's port.
    EXPECT_EQ(seam.written.size(), 2 * c.chunks);
  }
}

TEST(AlsaWriter, ASysExRightAfterALongOneWaitsForTheWire) {
  FakeSeam seam;
  AlsaWriter writer(seam, kRoute);
  const std::vector<uint8_t> big = SysEx(2048);
  const std::vector<uint8_t> small = SysEx(7);
  const int64_t start = seam.now;
  ASSERT_EQ(writer.Write(big.data(), big.size()), AlsaWriter::Result::kSent);
  ASSERT_EQ(writer.Write(small.data(), small.size()), AlsaWriter::Result::kSent);
  const int64_t wire2048 = 2048 * AlsaWriter::kWireNsPerByte;
  const int64_t ahead = static_cast<int64_t>(AlsaWriter::kAheadBytes) * AlsaWriter::kWireNsPerByte;
  EXPECT_EQ(seam.ToPort().back().atNs - start, wire2048 - ahead);
}

// Short messages to a port without a queue of its own go no faster than its
// wire carries them (never more than kAheadBytes ahead); a user client's own
// queue says when it is full, so they go to it at once.
TEST(AlsaWriter, ShortMessagesArePacedToTheWireOfAPortWithoutAQueue) {
  struct Case {
    const char* name;
    int room;  // the receiver's free queue cells; -1: it keeps none
    bool metered;
  };
  for (const Case c :
       {Case{"a kernel driver's port", -1, true}, Case{"a user client", 1000, false}}) {
    SCOPED_TRACE(c.name);
    FakeSeam seam;
    seam.room = c.room;
    AlsaWriter writer(seam, kRoute);
    const int64_t start = seam.now;
    constexpr int kNotes = 200;
    for (int i = 0; i < kNotes; ++i) {
      const uint8_t note[] = {0x90, static_cast<uint8_t>(36 + i % 48), 100};
      ASSERT_EQ(writer.Write(note, sizeof note), AlsaWriter::Result::kSent);
    }
    const std::vector<Written> port = seam.ToPort();
    ASSERT_EQ(port.size(), static_cast<std::size_t>(kNotes));
    const int64_t ahead =
        static_cast<int64_t>(AlsaWriter::kAheadBytes) * AlsaWriter::kWireNsPerByte;
    for (std::size_t i = 0; i < port.size(); ++i) {
      // Bytes before this note still to leave the wire when it is written.
      const int64_t onWire =
          static_cast<int64_t>(3 * i) * AlsaWriter::kWireNsPerByte - (port[i].atNs - start);
      if (c.metered) {
        EXPECT_LE(onWire, ahead) << "note " << i;
      } else {
        EXPECT_EQ(port[i].atNs, start) << "note " << i;
      }
    }
    if (c.metered) {
      EXPECT_GT(port.back().atNs, start);
    }
  }
}

TEST(AlsaWriter, AFullReceiverIsWaitedForUpToTheStallBound) {
  struct Case {
    const char* name;
    std::vector<int> answers;
    AlsaWriter::Result result;
    int64_t minNs;  // time the writer waited at least
  };
  const int fullFor1s = 1000;  // refusals 1 ms apart
  std::vector<int> eagain1s(fullFor1s, -EAGAIN);
  std::vector<int> enomem1s(fullFor1s, -ENOMEM);
  std::vector<int> eagainForever(3000, -EAGAIN);
  const Case cases[] = {
      {"busy 1 s (EAGAIN)", eagain1s, AlsaWriter::Result::kSent, 999'000'000},
      {"buffer full 1 s (ENOMEM)", enomem1s, AlsaWriter::Result::kSent, 999'000'000},
      {"full for good", eagainForever, AlsaWriter::Result::kFailed, AlsaWriter::kStallNs},
      {"port gone", {-ENOENT}, AlsaWriter::Result::kFailed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSeam seam;
    seam.answers.assign(c.answers.begin(), c.answers.end());
    AlsaWriter writer(seam, kRoute);
    const uint8_t note[] = {0x90, 60, 100};
    const int64_t start = seam.now;
    ASSERT_EQ(writer.Write(note, sizeof note), c.result);
    EXPECT_GE(seam.now - start, c.minNs);
    EXPECT_LT(seam.now - start, AlsaWriter::kStallNs + AlsaWriter::kRetryNs);
    if (c.result == AlsaWriter::Result::kSent) {
      // Once to the port, once to the subscribers: never repeated.
      ASSERT_EQ(seam.ToPort().size(), 1u);
      EXPECT_EQ(seam.ToPort()[0].type, SND_SEQ_EVENT_NOTEON);
      EXPECT_EQ(seam.written.size(), 2u);
    } else {
      EXPECT_TRUE(seam.written.empty());
      EXPECT_STRNE(writer.ErrorText(), "");
    }
  }
}

TEST(AlsaWriter, AUserClientIsNeverWrittenToWhenItsQueueIsFull) {
  // A stopped receiver: no room for three questions, then it reads.
  FakeSeam seam;
  seam.rooms = {0, 2, 4, 200};
  AlsaWriter writer(seam, kRoute);
  const uint8_t note[] = {0x90, 60, 100};
  const int64_t start = seam.now;
  ASSERT_EQ(writer.Write(note, sizeof note), AlsaWriter::Result::kSent);
  EXPECT_EQ(seam.now - start, 3 * AlsaWriter::kRetryNs);
  ASSERT_EQ(seam.ToPort().size(), 1u);

  // With room known, a run of messages asks again only when it runs short.
  const std::vector<uint8_t> big = SysEx(4000);  // 125 chunks of 3 cells
  seam.rooms = {100, 200, 200, 200, 200, 200};
  seam.roomQuestions = 0;
  ASSERT_EQ(writer.Write(big.data(), big.size()), AlsaWriter::Result::kSent);
  EXPECT_LE(seam.roomQuestions, 6);
  EXPECT_EQ(seam.ToPort().size(), 1u + 125u);

  // One that never reads again has failed after the stall bound.
  FakeSeam stuck;
  stuck.room = 0;
  AlsaWriter stuckWriter(stuck, kRoute);
  const int64_t stuckSince = stuck.now;
  EXPECT_EQ(stuckWriter.Write(note, sizeof note), AlsaWriter::Result::kFailed);
  EXPECT_GE(stuck.now - stuckSince, AlsaWriter::kStallNs);
  EXPECT_TRUE(stuck.written.empty());
}

TEST(AlsaWriter, ASubscriberThatRefusesNeitherStallsNorFailsTheKeyboard) {
  FakeSeam seam;
  seam.subscriberAnswer = -EAGAIN;
  AlsaWriter writer(seam, kRoute);
  const uint8_t clock[] = {0xF8};
  const int64_t start = seam.now;
  EXPECT_EQ(writer.Write(clock, sizeof clock), AlsaWriter::Result::kSent);
  EXPECT_EQ(seam.now, start);
  ASSERT_EQ(seam.ToPort().size(), 1u);
  EXPECT_EQ(seam.ToPort()[0].type, SND_SEQ_EVENT_CLOCK);
}

TEST(AlsaWriter, AStopDuringALongSysExEndsItOnTheWire) {
  FakeSeam seam;
  // The first kAheadBytes go at once, the next chunk after a pause; the
  // pause before the one after that is cut short.
  seam.pausesLeft = 1;
  AlsaWriter writer(seam, kRoute);
  const std::vector<uint8_t> msg = SysEx(2000);
  EXPECT_EQ(writer.Write(msg.data(), msg.size()), AlsaWriter::Result::kDropped);
  const std::vector<Written> port = seam.ToPort();
  const std::size_t sent = AlsaWriter::kAheadBytes / AlsaWriter::kChunkBytes + 2;
  ASSERT_EQ(port.size(), sent + 1);
  EXPECT_EQ(port[sent - 1].bytes.size(), AlsaWriter::kChunkBytes);
  EXPECT_EQ(port[sent].bytes, std::vector<uint8_t>{0xF7});

  // A Stop while a full receiver is waited for drops the message unsent ...
  FakeSeam busy;
  busy.answers.assign(10, -EAGAIN);
  busy.pausesLeft = 3;
  AlsaWriter busyWriter(busy, kRoute);
  const uint8_t note[] = {0x90, 60, 100};
  EXPECT_EQ(busyWriter.Write(note, sizeof note), AlsaWriter::Result::kDropped);
  EXPECT_TRUE(busy.written.empty());

  // ... and ends a system exclusive message of which a part went out.
  FakeSeam full;
  full.answers = {0, 0, -EAGAIN, -EAGAIN};
  full.pausesLeft = 1;
  AlsaWriter fullWriter(full, kRoute);
  const std::vector<uint8_t> dump = SysEx(200);
  EXPECT_EQ(fullWriter.Write(dump.data(), dump.size()), AlsaWriter::Result::kDropped);
  const std::vector<Written> cut = full.ToPort();
  ASSERT_EQ(cut.size(), 3u);
  EXPECT_EQ(cut[2].bytes, std::vector<uint8_t>{0xF7});
}

TEST(AlsaAnnounce, OnlyTheChosenPortOrItsClientGoingEndsTheRoute) {
  struct Case {
    const char* name;
    int type;
    int client, port;
    bool ends;
  };
  const Case cases[] = {
      {"its port exits", SND_SEQ_EVENT_PORT_EXIT, 24, 0, true},
      {"its client exits", SND_SEQ_EVENT_CLIENT_EXIT, 24, 0, true},
      {"another port of its client exits", SND_SEQ_EVENT_PORT_EXIT, 24, 1, false},
      {"another client exits", SND_SEQ_EVENT_CLIENT_EXIT, 25, 0, false},
      {"same port number, other client", SND_SEQ_EVENT_PORT_EXIT, 25, 0, false},
      {"its port starts", SND_SEQ_EVENT_PORT_START, 24, 0, false},
      {"its port changes", SND_SEQ_EVENT_PORT_CHANGE, 24, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    ev.type = static_cast<snd_seq_event_type_t>(c.type);
    ev.data.addr.client = static_cast<unsigned char>(c.client);
    ev.data.addr.port = static_cast<unsigned char>(c.port);
    EXPECT_EQ(AnnounceEndsRoute(ev, kRoute), c.ends);
  }
}
