/*
 * Tests the control's device list, the monitor device, the monitor's line format and the byte
 * ring. Rig builds the control over a pluggable backend the test fills with port names, then the
 * monitor backend, on a hand-moved clock; posted events land in a recording sink once the dialog
 * queue runs. The monitor prints into a temporary file that Printed reads back.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "quenta/MidiBytes.h"
#include "quenta/QuentaControlImpl.h"
#include "quenta/SpscByteRing.h"
#include "quenta/devices/MonitorDevice.h"
#include "tests/quenta/DialogThread.h"
#include "tests/quenta/ManualClock.h"
#include "tests/quenta/VirtualDevice.h"

namespace {

// A MIDI system whose ports the test plugs and unplugs.
class PluggableBackend : public MidiBackend {
 public:
  explicit PluggableBackend(std::shared_ptr<VirtualLog> log, PlayerClock& clock)
      : inner_(log, clock) {}
  // Lists only the names plugged now, each at address "addr:" plus its name.
  std::vector<PortInfo> ListPorts() override {
    std::vector<PortInfo> out;
    for (const auto& name : plugged) out.push_back({name, "addr:" + name});
    return out;
  }
  // Opens through the virtual backend only while the address still matches a plugged name;
  // otherwise sets error to "gone" and returns null, so a listed but unplugged device fails to
  // open.
  std::unique_ptr<MidiOutput> Open(const PortInfo& port, std::string& error) override {
    for (const auto& name : plugged) {
      if ("addr:" + name == port.address) {
        opened.push_back(name);
        return inner_.Open(port, error);
      }
    }
    error = "gone";
    return nullptr;
  }
  std::vector<std::string> plugged;
  std::vector<std::string> opened;

 private:
  VirtualBackend inner_;
};

struct Rig {
  Rig() {
    // The raw pointer is kept before the backend moves into the vector, so the test can still
    // change plugged after the control owns it.
    auto backend = std::make_unique<PluggableBackend>(log, *clock);
    pluggable = backend.get();
    std::vector<std::unique_ptr<MidiBackend>> backends;
    backends.push_back(std::move(backend));
    backends.push_back(std::make_unique<MonitorBackend>(*clock, out));
    control = std::make_unique<QuentaControlImpl>(dialog.Poster(), std::move(backends), clock);
    control->SetEventSink(&sink);
  }
  ~Rig() {
    // The control is reset before out is closed, since the monitor backend was given out.
    control.reset();
    std::fclose(out);
  }
  std::string Name(int16_t index) {
    control->SetDevIndex(index);
    return control->GetDevName();
  }
  // Flushes and rewinds the file, then reads to its end: all the monitor has printed so far.
  std::string Printed() {
    std::fflush(out);
    std::rewind(out);
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
    return text;
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<VirtualLog> log = std::make_shared<VirtualLog>();
  std::FILE* out = std::tmpfile();
  PluggableBackend* pluggable = nullptr;
  DialogQueue dialog;
  RecordingSink sink;
  std::unique_ptr<QuentaControlImpl> control;
};

}  // namespace

TEST(QuentaDevices, ListIsKeptUntilTheNextListingAndMonitorIsLast) {
  Rig rig;
  rig.pluggable->plugged = {"Keyboard:Port-0", "Synth:In"};
  // Two plugged ports, then the monitor last; an index past the end or negative names nothing.
  ASSERT_EQ(rig.control->GetDevCount(), 3);
  EXPECT_EQ(rig.Name(0), "Keyboard:Port-0");
  EXPECT_EQ(rig.Name(1), "Synth:In");
  EXPECT_EQ(rig.Name(2), "Monitor");
  EXPECT_EQ(rig.Name(3), "");
  EXPECT_EQ(rig.Name(-1), "");

  // The keyboard goes away: index 1 still names the synth until the next listing.
  rig.pluggable->plugged = {"Synth:In"};
  EXPECT_EQ(rig.Name(1), "Synth:In");
  rig.control->OpenDev();
  EXPECT_NE(rig.control->GetDevHandle(), 0);
  EXPECT_EQ(rig.pluggable->opened, (std::vector<std::string>{"Synth:In"}));

  // Opening the vanished keyboard raises Error and opens nothing.
  rig.control->SetDevIndex(0);
  rig.control->OpenDev();
  EXPECT_EQ(rig.control->GetDevHandle(), 0);
  rig.dialog.RunAll();
  // The error reaches the sink only after RunAll runs the posted events.
  EXPECT_EQ(rig.sink.events, (std::vector<std::string>{"error 1"}));
  EXPECT_EQ(rig.pluggable->opened, (std::vector<std::string>{"Synth:In"}));

  // A fresh listing drops the keyboard, so the monitor moves up to index 1.
  ASSERT_EQ(rig.control->GetDevCount(), 2);
  EXPECT_EQ(rig.Name(0), "Synth:In");
  EXPECT_EQ(rig.Name(1), "Monitor");
}

TEST(QuentaDevices, OpenDevOutOfRangeRaisesError) {
  Rig rig;
  // With nothing plugged the monitor is index 0, so 1 and −1 both fall outside the list.
  ASSERT_EQ(rig.control->GetDevCount(), 1);  // only the monitor
  for (int16_t index : {int16_t{1}, int16_t{-1}}) {
    rig.control->SetDevIndex(index);
    rig.control->OpenDev();
    EXPECT_EQ(rig.control->GetDevHandle(), 0);
  }
  rig.dialog.RunAll();
  EXPECT_EQ(rig.sink.events, (std::vector<std::string>{"error 1", "error 1"}));
}

TEST(QuentaDevices, MonitorPrintsEachMessageWithItsTimeSincePlay) {
  Rig rig;
  ASSERT_EQ(rig.control->GetDevCount(), 1);
  rig.control->SetDevIndex(0);
  rig.control->OpenDev();
  auto stage = [&](int s, int d1, int d2, int32_t t) {
    rig.control->SetMsgStatus(static_cast<int16_t>(s));
    rig.control->SetMsgData1(static_cast<int16_t>(d1));
    rig.control->SetMsgData2(static_cast<int16_t>(d2));
    rig.control->SetMsgTimeMs(t);
    rig.control->SetMsgTag(0);
  };
  stage(0x90, 0x3C, 0x64, 12345);
  rig.control->QueueMsg();
  stage(0xC9, 0x05, 0, 12345);
  rig.control->QueueMsg();
  stage(0x00, 0, 0, 12500);  // a tag carrier prints nothing
  rig.control->QueueMsg();
  // Advancing 13000 ms from Play runs the player past the messages at 12345 and 12500 ms, so the
  // printed times count from Play.
  const int64_t start = rig.clock->Now();
  rig.control->Play();
  rig.clock->AdvanceTo(start + 13000 * ManualClock::kMs);
  rig.control->StopPlay();
  stage(0xFC, 0, 0, 0);
  rig.control->SendMsg();
  rig.control->CloseDev();  // the monitor prints from its own thread: all of it by now
  EXPECT_EQ(rig.Printed(),
            "12.345 s  90 3C 64  Note on ch 1\n"
            "12.345 s  C9 05  Program change ch 10\n"
            "13.000 s  FC  Stop\n");
}

TEST(MidiBytes, DescribesMessagesForTheMonitor) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* line;
  };
  const Case cases[] = {
      {{0x90, 0x3C, 0x64}, "12.345 s  90 3C 64  Note on ch 1"},
      {{0x8F, 0x3C, 0x00}, "12.345 s  8F 3C 00  Note off ch 16"},
      {{0xB0, 0x7B, 0x00}, "12.345 s  B0 7B 00  Control change ch 1"},
      {{0xE2, 0x00, 0x40}, "12.345 s  E2 00 40  Pitch bend ch 3"},
      {{0xF8}, "12.345 s  F8  Clock"},
      {{0xFA}, "12.345 s  FA  Start"},
      {{0xF0, 0x43, 0x7E, 0x00, 0x10, 0x7F, 0xF7},
       "12.345 s  F0 43 7E 00 10 7F F7  System exclusive"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(midibytes::MonitorLine(12.345, c.bytes.data(), c.bytes.size()), c.line);
}

TEST(SpscByteRing, KeepsRecordsWholeAcrossTheWrapAndRefusesWhatDoesNotFit) {
  SpscByteRing ring(16);
  uint8_t out[16];
  // Twenty 7-byte records through a 16-byte ring wrap the positions several times; each must read
  // back whole, head and body.
  for (uint8_t round = 0; round < 20; ++round) {
    const uint8_t head[2] = {round, 5};
    const uint8_t body[5] = {1, 2, 3, 4, round};
    ASSERT_TRUE(ring.Write(head, 2, body, 5));
    ASSERT_EQ(ring.ReadSpace(), 7u);
    ring.Peek(out, 5, 2);
    EXPECT_EQ(out[4], round);
    ring.Peek(out, 2);
    EXPECT_EQ(out[0], round);
    ring.Skip(7);
  }
  const uint8_t big[17] = {};
  // The ring is empty again here: a 17-byte record is refused, a 16-byte one fills it, and then
  // even 1 byte is refused.
  EXPECT_FALSE(ring.Write(big, 10, big, 7));
  EXPECT_TRUE(ring.Write(big, 10, big, 6));
  EXPECT_FALSE(ring.Write(big, 1, big, 0));
}
