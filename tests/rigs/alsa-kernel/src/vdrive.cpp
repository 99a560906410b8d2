// vdrive: drives Volbren's scheduling control (library volbren_quenta) through
// its public interface only (MakeQuentaControl, CQuentactrl1, MidiLongOut,
// PostToDialog), against whatever ALSA sequencer ports the machine has.
//
//   vdrive list
//   vdrive play   PORT OUT [--sysex N] [--vanish-ms MS --vanish-cmd CMD] [--watchdog S]
//                 [--monitor CLIENT:PORT]   (subscribed to Volbren's output port)
//   vdrive burst  PORT OUT SHORTS SYSEXES SYSEXLEN
//   vdrive bigsysex PORT OUT LEN
//   vdrive idle   PORT OUT CMD     (CMD makes the port go away while idle)
//
// PORT is a substring of the device name as the control lists it. OUT gets
// one record per line (see README.md). Times are CLOCK_MONOTONIC ns.
//
// For timing only, the program interposes snd_seq_event_output_direct (the
// one call the ALSA device writes with): each call to the chosen port is
// stamped before and after and its event kept, so that "handed to the
// kernel" can be told apart from "received" (the copies to Volbren's
// subscribers are counted only). The wrapper calls libasound's function.
#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quenta/QuentaControl.h"
#include "schedule.h"
#include "tests/quenta/DialogThread.h"

namespace {

int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// ---- interposed output call ------------------------------------------------
struct SendRec {
  int64_t before, after;
  int rc;
  snd_seq_event_t ev;
  unsigned char ext[16];  // first bytes of a variable-length event
  unsigned extLen;
};
constexpr std::size_t kMaxSends = 1 << 16;
SendRec* g_sends = nullptr;
std::atomic<std::size_t> g_sendCount{0};
std::atomic<std::size_t> g_subsCount{0};

}  // namespace

extern "C" int snd_seq_event_output_direct(snd_seq_t* seq, snd_seq_event_t* ev) {
  using Fn = int (*)(snd_seq_t*, snd_seq_event_t*);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "snd_seq_event_output_direct"));
  const int64_t before = NowNs();
  const int rc = real(seq, ev);
  const int64_t after = NowNs();
  if (ev->dest.client == SND_SEQ_ADDRESS_SUBSCRIBERS) {
    g_subsCount.fetch_add(1);
    return rc;
  }
  if (g_sends != nullptr) {
    const std::size_t i = g_sendCount.fetch_add(1);
    if (i < kMaxSends) {
      SendRec& r = g_sends[i];
      r.before = before;
      r.after = after;
      r.rc = rc;
      r.ev = *ev;
      r.extLen = 0;
      if (snd_seq_ev_is_variable(ev)) {
        r.extLen = ev->data.ext.len;
        std::memcpy(r.ext, ev->data.ext.ptr, std::min<unsigned>(ev->data.ext.len, sizeof r.ext));
      }
    }
  }
  return rc;
}

namespace {

// The dialog's event loop in miniature: the tests' DialogQueue.
using Loop = DialogQueue;

FILE* g_out = nullptr;
std::mutex g_outMutex;
void Rec(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Rec(const char* fmt, ...) {
  std::lock_guard lock(g_outMutex);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(g_out, fmt, ap);
  va_end(ap);
  std::fputc('\n', g_out);
  std::fflush(g_out);
}

class Sink : public QuentaEvents {
 public:
  void OnTagPlayed(int32_t& tag) override { Rec("EV %lld tag %d", (long long)NowNs(), tag); }
  void OnPlayEnd() override {
    Rec("EV %lld end", (long long)NowNs());
    ended = true;
  }
  void OnError(int16_t& code, std::string& text) override {
    Rec("EV %lld error %d %s", (long long)NowNs(), code, text.c_str());
    failed = true;
  }
  bool ended = false, failed = false;
};

// A hang shows up as a line in the output and exit code 3, not as a stuck rig.
std::atomic<int64_t> g_deadline{0};
std::atomic<const char*> g_phase{"start"};
void Watchdog() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int64_t d = g_deadline.load();
    if (d != 0 && NowNs() > d) {
      Rec("HANG %lld in %s", (long long)NowNs(), g_phase.load());
      std::fprintf(stderr, "vdrive: HANG in %s\n", g_phase.load());
      _exit(3);
    }
  }
}
void Phase(const char* name, double seconds) {
  g_phase = name;
  g_deadline = NowNs() + static_cast<int64_t>(seconds * 1e9);
}

int16_t FindPort(QuentaControl& c, const char* want) {
  const int16_t n = c.GetDevCount();
  int16_t found = -1;
  for (int16_t i = 0; i < n; ++i) {
    c.SetDevIndex(i);
    const std::string name = c.GetDevName();
    Rec("DEV %d %s", i, name.c_str());
    if (found < 0 && name.find(want) != std::string::npos) found = i;
  }
  return found;
}

// One long message the way the transport's SendYmSysEx sends it: prepare,
// send, poll the done flag every 250 us for at most `waitMs`, unprepare.
struct LongResult {
  int prep, send, unprep;
  int64_t at, doneAt;
};
LongResult SendLong(QuentaControl& c, int32_t handle, MidiHdr& hdr, const uint8_t* data,
                    uint32_t len, int waitMs) {
  LongResult r{};
  hdr.data = data;
  hdr.length = len;
  hdr.flags.store(0);
  r.at = NowNs();
  r.doneAt = -1;
  r.prep = c.PrepareHeader(handle, &hdr);
  r.send = r.prep == 0 ? c.LongMsg(handle, &hdr) : -1;
  if (r.send == 0) {
    const int64_t limit = NowNs() + int64_t(waitMs) * 1000000;
    while (NowNs() < limit) {
      if (hdr.flags.load() & midiout::kDone) {
        r.doneAt = NowNs();
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
  }
  r.unprep = c.UnprepareHeader(handle, &hdr);
  return r;
}

void SendShort(QuentaControl& c, int s, int d1, int d2) {
  c.SetMsgStatus(static_cast<int16_t>(s));
  c.SetMsgData1(static_cast<int16_t>(d1));
  c.SetMsgData2(static_cast<int16_t>(d2));
  c.SendMsg();
}

void DumpSends() {
  snd_midi_event_t* dec = nullptr;
  snd_midi_event_new(64, &dec);
  snd_midi_event_no_status(dec, 1);
  const std::size_t n = std::min(g_sendCount.load(), kMaxSends);
  for (std::size_t i = 0; i < n; ++i) {
    const SendRec& r = g_sends[i];
    std::string hex;
    char b[8];
    if (r.extLen > 0) {
      for (unsigned k = 0; k < std::min<unsigned>(r.extLen, sizeof r.ext); ++k) {
        std::snprintf(b, sizeof b, "%02X", r.ext[k]);
        hex += b;
      }
      std::snprintf(b, sizeof b, "/%u", r.extLen);
      hex += b;
    } else {
      unsigned char buf[16];
      snd_midi_event_reset_decode(dec);
      snd_seq_event_t ev = r.ev;
      const long k = snd_midi_event_decode(dec, buf, sizeof buf, &ev);
      for (long j = 0; j < k; ++j) {
        std::snprintf(b, sizeof b, "%02X", buf[j]);
        hex += b;
      }
      if (k <= 0) hex = "type" + std::to_string(r.ev.type);
    }
    Rec("SEND %lld %lld %d %s", (long long)r.before, (long long)r.after, r.rc, hex.c_str());
  }
  if (g_sendCount.load() > kMaxSends) Rec("SENDS_TRUNCATED %zu", g_sendCount.load());
  Rec("SUBS_WRITES %zu", g_subsCount.load());
  snd_midi_event_free(dec);
}

struct Session {
  Loop loop;
  Sink sink;
  std::unique_ptr<QuentaControl> c;
  int32_t handle = 0;
};

bool OpenSession(Session& s, const char* port) {
  s.c = MakeQuentaControl(s.loop.Poster());
  s.c->SetEventSink(&s.sink);
  const int16_t index = FindPort(*s.c, port);
  if (index < 0) {
    Rec("NOPORT %s", port);
    return false;
  }
  s.c->SetDevIndex(index);
  Rec("PICK %d %s", index, s.c->GetDevName().c_str());
  const int64_t t = NowNs();
  s.c->OpenDev();
  s.handle = s.c->GetDevHandle();
  s.loop.RunAll();
  Rec("OPEN %lld %d %lld", (long long)t, s.handle, (long long)(NowNs() - t));
  return s.handle != 0;
}

// Subscribes `to` (client:port) to Volbren's output port, as a user would
// with aconnect to watch what Volbren sends. Returns 0 or -errno.
int SubscribeMonitor(const char* to) {
  snd_seq_t* seq = nullptr;
  int rc = snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0);
  if (rc < 0) return rc;
  snd_seq_addr_t sender{}, dest{};
  if ((rc = snd_seq_parse_address(seq, &dest, to)) < 0) return rc;
  rc = -ENOENT;
  snd_seq_client_info_t* cinfo;
  snd_seq_port_info_t* pinfo;
  snd_seq_client_info_alloca(&cinfo);
  snd_seq_port_info_alloca(&pinfo);
  snd_seq_client_info_set_client(cinfo, -1);
  while (snd_seq_query_next_client(seq, cinfo) >= 0) {
    if (std::strcmp(snd_seq_client_info_get_name(cinfo), "Volbren") != 0) continue;
    snd_seq_port_info_set_client(pinfo, snd_seq_client_info_get_client(cinfo));
    snd_seq_port_info_set_port(pinfo, -1);
    while (snd_seq_query_next_port(seq, pinfo) >= 0) {
      if (std::strcmp(snd_seq_port_info_get_name(pinfo), "out") != 0) continue;
      sender = *snd_seq_port_info_get_addr(pinfo);
      rc = 0;
    }
  }
  if (rc == 0) {
    snd_seq_port_subscribe_t* sub;
    snd_seq_port_subscribe_alloca(&sub);
    snd_seq_port_subscribe_set_sender(sub, &sender);
    snd_seq_port_subscribe_set_dest(sub, &dest);
    rc = snd_seq_subscribe_port(seq, sub);
  }
  snd_seq_close(seq);
  return rc;
}

// The transport's stop: StopPlay, FC, all notes off, CloseDev.
void StopAndClose(Session& s) {
  Phase("stop sequence", 10);
  s.c->StopPlay();
  Rec("STOPSEQ %lld", (long long)NowNs());
  SendShort(*s.c, 0xFC, 0, 0);
  SendShort(*s.c, 0xB0, 123, 0);
  Phase("CloseDev", 10);
  const int64_t t = NowNs();
  Rec("CLOSE_BEGIN %lld", (long long)t);
  s.c->CloseDev();
  Rec("CLOSE_END %lld %lld", (long long)NowNs(), (long long)(NowNs() - t));
  s.loop.RunAll();
  // The old handle must be refused now.
  MidiHdr hdr;
  static const uint8_t sx[] = {0xF0, 0x43, 0x7E, 0x00, 0x7E, 0x7F, 0xF7};
  const LongResult r = SendLong(*s.c, s.handle, hdr, sx, sizeof sx, 1);
  Rec("AFTERCLOSE prepare=%d send=%d unprepare=%d", r.prep, r.send, r.unprep);
  Phase("exit", 10);
}

int Play(const char* port, int argc, char** argv) {
  int sysexCount = 20;
  int vanishMs = -1;
  const char* vanishCmd = nullptr;
  double watchdog = 30;
  const char* monitor = nullptr;
  for (int i = 0; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--sysex"))
      sysexCount = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--vanish-ms"))
      vanishMs = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--vanish-cmd"))
      vanishCmd = argv[i + 1];
    else if (!std::strcmp(argv[i], "--watchdog"))
      watchdog = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--monitor"))
      monitor = argv[i + 1];
  }
  Session s;
  Phase("open", 10);
  if (!OpenSession(s, port)) return 2;
  if (monitor != nullptr) Rec("MONITOR %s %d", monitor, SubscribeMonitor(monitor));

  static rig_msg msgs[RIG_MAX_MSGS];
  const int n = rig_schedule(msgs);
  for (int i = 0; i < n; ++i) {
    s.c->SetMsgStatus(static_cast<int16_t>(msgs[i].status));
    s.c->SetMsgData1(static_cast<int16_t>(msgs[i].data1));
    s.c->SetMsgData2(static_cast<int16_t>(msgs[i].data2));
    s.c->SetMsgTimeMs(msgs[i].time_ms);
    s.c->SetMsgTag(msgs[i].time_ms % 1000 == 0 && msgs[i].status == 0x90 ? msgs[i].time_ms + 1 : 0);
    s.c->QueueMsg();
  }
  s.c->SetTempoOfs(0);
  Rec("QUEUED %d", n);

  Phase("play", watchdog);
  const int64_t t0 = NowNs();
  s.c->Play();
  const int64_t t1 = NowNs();
  Rec("T0 %lld", (long long)t0);
  Rec("T1 %lld", (long long)t1);

  std::thread vanisher;
  if (vanishMs >= 0 && vanishCmd != nullptr) {
    vanisher = std::thread([=] {
      const int64_t at = t1 + int64_t(vanishMs) * 1000000;
      const timespec ts{static_cast<time_t>(at / 1000000000), static_cast<long>(at % 1000000000)};
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
      Rec("VANISH_BEGIN %lld", (long long)NowNs());
      const int rc = std::system(vanishCmd);
      Rec("VANISH_END %lld %d", (long long)NowNs(), rc);
    });
  }

  // Section messages from the dialog's thread while the player plays: one
  // every 240 ms from 120 ms on, F0 43 7E 00 ss 7F F7 with ss counting up.
  MidiHdr hdr;
  uint8_t sysex[7] = {0xF0, 0x43, 0x7E, 0x00, 0x00, 0x7F, 0xF7};
  int sent = 0;
  while (!s.sink.ended && !s.sink.failed) {
    const int64_t due = t1 + (120 + int64_t(sent) * 240) * 1000000;
    if (sent < sysexCount && NowNs() >= due) {
      sysex[4] = static_cast<uint8_t>(sent & 0x7F);
      const LongResult r = SendLong(*s.c, s.handle, hdr, sysex, sizeof sysex, 50);
      Rec("SX %d %lld %d %d %lld %d", sent, (long long)r.at, r.prep, r.send, (long long)r.doneAt,
          r.unprep);
      ++sent;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    s.loop.RunAll();
  }
  const int64_t stopAt = NowNs();
  Rec("LOOPEXIT %lld ended=%d failed=%d handle_now=%d", (long long)stopAt, s.sink.ended,
      s.sink.failed, s.c->GetDevHandle());
  if (s.sink.failed) {
    // What the dialog would see next: a long message and a short one.
    uint8_t sx[7] = {0xF0, 0x43, 0x7E, 0x00, 0x7D, 0x7F, 0xF7};
    const LongResult r = SendLong(*s.c, s.handle, hdr, sx, sizeof sx, 50);
    Rec("AFTERFAIL prepare=%d send=%d unprepare=%d", r.prep, r.send, r.unprep);
    // Play again on the failed device.
    s.c->Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s.loop.RunAll();
    Rec("REPLAY_DONE %lld", (long long)NowNs());
  }
  if (vanisher.joinable()) vanisher.join();
  StopAndClose(s);
  s.c.reset();
  DumpSends();
  return 0;
}

// Drain: many messages handed over as fast as the dialog can, then CloseDev
// at once. Everything must arrive.
int Burst(const char* port, int shorts, int sysexes, int sysexLen) {
  Session s;
  Phase("open", 10);
  if (!OpenSession(s, port)) return 2;
  Phase("burst", 20);
  std::vector<uint8_t> sx(static_cast<std::size_t>(std::max(sysexLen, 3)));
  MidiHdr hdr;
  const int64_t t = NowNs();
  int shortsSent = 0, longsSent = 0;
  for (int i = 0; i < std::max(shorts, sysexes); ++i) {
    if (i < shorts) {
      SendShort(*s.c, (i & 1) ? 0x80 : 0x90, 36 + (i / 2) % 48, (i & 1) ? 0 : 1 + (i / 2) % 127);
      ++shortsSent;
    }
    if (i < sysexes) {
      sx[0] = 0xF0;
      for (std::size_t k = 1; k + 1 < sx.size(); ++k) sx[k] = static_cast<uint8_t>((k + i) & 0x7F);
      sx.back() = 0xF7;
      const LongResult r =
          SendLong(*s.c, s.handle, hdr, sx.data(), static_cast<uint32_t>(sx.size()), 50);
      if (r.send == 0)
        ++longsSent;
      else
        Rec("BURST_LONG_FAIL %d prep=%d send=%d unprep=%d", i, r.prep, r.send, r.unprep);
    }
  }
  Rec("BURST %lld shorts=%d longs=%d took=%lld", (long long)t, shortsSent, longsSent,
      (long long)(NowNs() - t));
  s.loop.RunAll();
  Rec("BURST_STATE failed=%d handle_now=%d", s.sink.failed, s.c->GetDevHandle());
  Phase("CloseDev", 20);
  const int64_t c0 = NowNs();
  Rec("CLOSE_BEGIN %lld", (long long)c0);
  s.c->CloseDev();
  Rec("CLOSE_END %lld %lld", (long long)NowNs(), (long long)(NowNs() - c0));
  s.loop.RunAll();
  s.c.reset();
  DumpSends();
  return 0;
}

// One long message of `len` bytes, then a 7-byte one, then close.
int BigSysex(const char* port, int len) {
  Session s;
  Phase("open", 10);
  if (!OpenSession(s, port)) return 2;
  Phase("bigsysex", 20);
  std::vector<uint8_t> big(static_cast<std::size_t>(len));
  big[0] = 0xF0;
  for (std::size_t k = 1; k + 1 < big.size(); ++k) big[k] = static_cast<uint8_t>(k & 0x7F);
  big.back() = 0xF7;
  MidiHdr hdr;
  // Paced to the wire: 8,000 bytes take 2.5 s.
  const LongResult r = SendLong(*s.c, s.handle, hdr, big.data(), static_cast<uint32_t>(len), 8000);
  Rec("BIG len=%d prepare=%d send=%d doneAfterNs=%lld unprepare=%d flags=0x%x", len, r.prep, r.send,
      (long long)(r.doneAt < 0 ? -1 : r.doneAt - r.at), r.unprep, hdr.flags.load());
  // The transport's next section message would reuse this header.
  static const uint8_t small[] = {0xF0, 0x43, 0x7E, 0x00, 0x11, 0x7F, 0xF7};
  const LongResult r2 = SendLong(*s.c, s.handle, hdr, small, sizeof small, 50);
  Rec("NEXT prepare=%d send=%d done=%d unprepare=%d", r2.prep, r2.send, r2.doneAt >= 0, r2.unprep);
  s.loop.RunAll();
  Phase("CloseDev", 20);
  s.c->CloseDev();
  Rec("CLOSED flags_after_close=0x%x", hdr.flags.load());
  s.c.reset();
  DumpSends();
  return 0;
}

// The port goes away while the device is open but idle (no play, nothing
// sent): does the control notice before the next send?
int Idle(const char* port, const char* cmd) {
  Session s;
  Phase("open", 10);
  if (!OpenSession(s, port)) return 2;
  Phase("idle", 20);
  Rec("VANISH_BEGIN %lld", (long long)NowNs());
  const int64_t v0 = NowNs();
  const int rc = std::system(cmd);
  Rec("VANISH_END %lld %d", (long long)NowNs(), rc);
  // Only the dialog's loop runs: the error must come without a call.
  while (!s.sink.failed && NowNs() < v0 + 1'000'000'000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    s.loop.RunAll();
  }
  Rec("IDLE_ERROR %d after %lld us", s.sink.failed ? 1 : 0, (long long)(NowNs() - v0) / 1000);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  s.loop.RunAll();
  Rec("IDLE_HANDLE GetDevHandle=%d (was %d)", s.c->GetDevHandle(), s.handle);
  MidiHdr hdr;
  static const uint8_t sx[] = {0xF0, 0x43, 0x7E, 0x00, 0x01, 0x7F, 0xF7};
  const LongResult r = SendLong(*s.c, s.handle, hdr, sx, sizeof sx, 50);
  s.loop.RunAll();
  Rec("IDLE_LONGMSG prepare=%d send=%d unprepare=%d GetDevHandle=%d", r.prep, r.send, r.unprep,
      s.c->GetDevHandle());
  Phase("CloseDev", 20);
  s.c->CloseDev();
  s.loop.RunAll();
  Rec("CLOSED");
  s.c.reset();
  DumpSends();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  g_out = stdout;
  if (argc < 2) {
    std::fprintf(stderr, "usage: see the top of vdrive.cpp\n");
    return 64;
  }
  const std::string cmd = argv[1];
  if (cmd == "list") {
    Loop loop;
    auto c = MakeQuentaControl(loop.Poster());
    const int16_t n = c->GetDevCount();
    std::printf("%d devices\n", n);
    for (int16_t i = 0; i < n; ++i) {
      c->SetDevIndex(i);
      std::printf("  %d: \"%s\"\n", i, c->GetDevName().c_str());
    }
    return 0;
  }
  if (argc < 4) return 64;
  g_out = std::fopen(argv[3], "w");
  if (g_out == nullptr) return 65;
  g_sends = static_cast<SendRec*>(std::calloc(kMaxSends, sizeof(SendRec)));
  std::thread(Watchdog).detach();
  int rc = 64;
  if (cmd == "play")
    rc = Play(argv[2], argc - 4, argv + 4);
  else if (cmd == "burst" && argc >= 7)
    rc = Burst(argv[2], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
  else if (cmd == "idle" && argc >= 5)
    rc = Idle(argv[2], argv[4]);
  else if (cmd == "bigsysex" && argc >= 5)
    rc = BigSysex(argv[2], std::atoi(argv[4]));
  Rec("EXIT %d", rc);
  std::fclose(g_out);
  _exit(rc);
}
