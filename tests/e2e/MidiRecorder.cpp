// A JACK client with one MIDI input port that writes every message it
// receives, one per line, as "<frame> <hex bytes>", to a file. Used by the
// end-to-end test to see what the program sent. Note offs are written in one
// form (see Drain).
//
//   volbren_midi_recorder <client name> <output file> <seconds>
//
// Prints "ready" on stdout once its port exists; ends on SIGTERM/SIGINT or
// after <seconds>.

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {
std::atomic<bool> g_stop{false};

struct Recorder {
  jack_client_t* client = nullptr;
  jack_port_t* port = nullptr;
  jack_ringbuffer_t* ring = nullptr;
  std::atomic<uint32_t> dropped{0};
};

struct Header {
  uint32_t frame;
  uint32_t size;
};

// Runs in JACK's real-time thread: copies each event into the ring, no locks.
int Process(jack_nframes_t frames, void* arg) {
  auto* r = static_cast<Recorder*>(arg);
  void* buf = jack_port_get_buffer(r->port, frames);
  const jack_nframes_t base = jack_last_frame_time(r->client);
  const uint32_t n = jack_midi_get_event_count(buf);
  for (uint32_t i = 0; i < n; ++i) {
    jack_midi_event_t ev;
    if (jack_midi_event_get(&ev, buf, i) != 0) continue;
    const Header h{base + ev.time, static_cast<uint32_t>(ev.size)};
    if (jack_ringbuffer_write_space(r->ring) < sizeof h + ev.size) {
      r->dropped.fetch_add(1);
      continue;
    }
    jack_ringbuffer_write(r->ring, reinterpret_cast<const char*>(&h), sizeof h);
    jack_ringbuffer_write(r->ring, reinterpret_cast<const char*>(ev.buffer), ev.size);
  }
  return 0;
}

void Drain(Recorder& r, std::FILE* out) {
  Header h;
  std::vector<char> bytes;
  while (jack_ringbuffer_read_space(r.ring) >= sizeof h) {
    jack_ringbuffer_peek(r.ring, reinterpret_cast<char*>(&h), sizeof h);
    if (jack_ringbuffer_read_space(r.ring) < sizeof h + h.size) break;
    jack_ringbuffer_read_advance(r.ring, sizeof h);
    bytes.resize(h.size);
    jack_ringbuffer_read(r.ring, bytes.data(), h.size);
    // A note on of velocity 0 is a note off: written as one with velocity 64,
    // the form PipeWire's JACK library hands over, so that records taken on
    // either server compare equal.
    const auto status = static_cast<uint8_t>(bytes.empty() ? 0 : bytes[0]);
    if (h.size == 3 && (status & 0xF0) == 0x90 && bytes[2] == 0) {
      bytes[0] = static_cast<char>(0x80 | (status & 0x0F));
      bytes[2] = 0x40;
    }
    std::fprintf(out, "%u", h.frame);
    for (char b : bytes) std::fprintf(out, " %02X", static_cast<unsigned>(static_cast<uint8_t>(b)));
    std::fputc('\n', out);
  }
  std::fflush(out);
}

void OnSignal(int) {
  g_stop.store(true);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <client name> <output file> <seconds>\n", argv[0]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);

  Recorder r;
  jack_status_t status{};
  r.client = jack_client_open(
      argv[1], static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status);
  if (r.client == nullptr) {
    std::fprintf(stderr, "cannot open JACK client (status 0x%x)\n", static_cast<unsigned>(status));
    return 1;
  }
  r.ring = jack_ringbuffer_create(1 << 20);
  r.port = jack_port_register(r.client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  if (r.ring == nullptr || r.port == nullptr ||
      jack_set_process_callback(r.client, Process, &r) != 0 || jack_activate(r.client) != 0) {
    std::fprintf(stderr, "cannot set up the JACK client\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);

  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[3]));
  while (!g_stop.load() && std::chrono::steady_clock::now() < end) {
    Drain(r, out);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  jack_deactivate(r.client);
  Drain(r, out);
  jack_client_close(r.client);
  jack_ringbuffer_free(r.ring);
  if (r.dropped.load() != 0) std::fprintf(stderr, "dropped %u messages\n", r.dropped.load());
  std::fclose(out);
  return 0;
}
