/*
 * Lists the ALSA sequencer's writable ports and sends raw MIDI bytes to one of them at once.
 * ListPorts opens a short-lived sequencer and names each port "client name:port name", with the
 * address "client:port". Open parses that address, checks that the name still matches, then
 * connects a port of its own to the destination and creates an encoder. Send encodes the bytes
 * into sequencer events and writes each one directly under a mutex. After a write error, every
 * later Send returns false.
 */
#include "quenta/devices/AlsaDevice.h"

#include <alsa/asoundlib.h>

#include <cstdio>
#include <mutex>

#include "quenta/devices/HeldHeaders.h"

namespace {

// Discards the library's error messages; the backend's constructor installs it.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

std::string PortName(snd_seq_client_info_t* client, snd_seq_port_info_t* port) {
  return std::string(snd_seq_client_info_get_name(client)) + ":" + snd_seq_port_info_get_name(port);
}

std::string Address(int client, int port) {
  return std::to_string(client) + ":" + std::to_string(port);
}

// A port qualifies only when it accepts both direct writes and subscriptions and does not hide
// itself from other clients.
bool WritablePort(snd_seq_port_info_t* port) {
  const unsigned caps = snd_seq_port_info_get_capability(port);
  const unsigned want = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
  return (caps & want) == want && (caps & SND_SEQ_PORT_CAP_NO_EXPORT) == 0;
}

class AlsaOutput : public MidiOutput {
 public:
  ~AlsaOutput() override { Close(); }

  bool Open(const PortInfo& port, std::string& error) {
    // The address comes from Address: "20:0" gives client 20 and port 0; anything without two
    // integers is rejected.
    if (std::sscanf(port.address.c_str(), "%d:%d", &destClient_, &destPort_) != 2) {
      error = "bad port address";
      return false;
    }
    if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) {
      seq_ = nullptr;
      error = "no ALSA sequencer";
      return false;
    }
    snd_seq_set_client_name(seq_, "Volbren");
    // Client numbers are reused after a replug: the port must still carry
    // the name the user picked.
    snd_seq_client_info_t* cinfo;
    snd_seq_port_info_t* pinfo;
    snd_seq_client_info_alloca(&cinfo);
    snd_seq_port_info_alloca(&pinfo);
    if (snd_seq_get_any_client_info(seq_, destClient_, cinfo) < 0 ||
        snd_seq_get_any_port_info(seq_, destClient_, destPort_, pinfo) < 0 ||
        PortName(cinfo, pinfo) != port.name) {
      error = "the port is gone";
      // On a false return the caller drops the output, and its destructor's Close releases
      // whatever Open had set up.
      return false;
    }
    ownPort_ =
        snd_seq_create_simple_port(seq_, "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                   SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (ownPort_ < 0 || snd_seq_connect_to(seq_, ownPort_, destClient_, destPort_) < 0) {
      error = "cannot connect to the port";
      return false;
    }
    if (snd_midi_event_new(kMaxMessage, &encoder_) < 0) {
      encoder_ = nullptr;
      error = "out of memory";
      return false;
    }
    snd_midi_event_no_status(encoder_, 1);
    return true;
  }

  bool Send(const uint8_t* bytes, std::size_t size, int64_t, Producer,
            std::atomic<uint32_t>* done) override {
    // Direct output: the bytes have gone out (or failed) when Send returns,
    // so the device never holds a header.
    std::lock_guard lock(mutex_);
    if (failed_ || seq_ == nullptr) return false;
    // A message too large for the encoder is skipped, and Send still returns true, so it does not
    // count as a device failure.
    if (size > kMaxMessage) return true;
    // Resetting first keeps an unfinished message from an earlier call out of this one.
    snd_midi_event_reset_encode(encoder_);
    std::size_t at = 0;
    while (at < size) {
      snd_seq_event_t ev;
      snd_seq_ev_clear(&ev);
      const long used =
          snd_midi_event_encode(encoder_, bytes + at, static_cast<long>(size - at), &ev);
      // On an encoder error or no progress the loop ends, and the bytes left are not sent.
      if (used <= 0) break;
      at += static_cast<std::size_t>(used);
      // NONE means the bytes read so far complete no event yet, so the loop keeps feeding the
      // encoder.
      if (ev.type == SND_SEQ_EVENT_NONE) continue;
      snd_seq_ev_set_source(&ev, static_cast<unsigned char>(ownPort_));
      // Addressed to the chosen port itself: a port that has gone away makes
      // the write fail, where sending to subscribers would fail silently.
      snd_seq_ev_set_dest(&ev, static_cast<unsigned char>(destClient_),
                          static_cast<unsigned char>(destPort_));
      // Direct delivery bypasses any sequencer queue, which is why the due time is ignored.
      snd_seq_ev_set_direct(&ev);
      const int rc = snd_seq_event_output_direct(seq_, &ev);
      if (rc < 0) {
        // The failure latches: nothing resets failed_, so the output stays unusable until it is
        // closed and reopened.
        failed_ = true;
        error_ = std::string("ALSA write failed: ") + snd_strerror(rc);
        return false;
      }
    }
    // The header is given back only after every event of the message has been written.
    if (done != nullptr) MarkDone(done);
    return true;
  }

  void Close() override {
    std::lock_guard lock(mutex_);
    if (seq_ == nullptr) return;
    // Direct output leaves nothing buffered in the library; drain anyway.
    snd_seq_drain_output(seq_);
    // The disconnect is made only when Open got as far as creating its own port.
    if (ownPort_ >= 0) snd_seq_disconnect_to(seq_, ownPort_, destClient_, destPort_);
    if (encoder_ != nullptr) snd_midi_event_free(encoder_);
    encoder_ = nullptr;
    snd_seq_close(seq_);
    seq_ = nullptr;
  }

  std::string ErrorText() const override {
    std::lock_guard lock(mutex_);
    return error_;
  }

 private:
  // Sets both the encoder's buffer and the largest message Send will take.
  static constexpr std::size_t kMaxMessage = 1 << 14;
  mutable std::mutex mutex_;
  snd_seq_t* seq_ = nullptr;
  snd_midi_event_t* encoder_ = nullptr;
  int ownPort_ = -1;
  int destClient_ = 0;
  int destPort_ = 0;
  bool failed_ = false;
  std::string error_;
};

}  // namespace

AlsaBackend::AlsaBackend() {
  snd_lib_error_set_handler(&QuietAlsa);
}

std::vector<PortInfo> AlsaBackend::ListPorts() {
  std::vector<PortInfo> ports;
  snd_seq_t* seq = nullptr;
  // With no sequencer available, the list is empty.
  if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) return ports;
  const int self = snd_seq_client_id(seq);
  snd_seq_client_info_t* cinfo;
  snd_seq_port_info_t* pinfo;
  snd_seq_client_info_alloca(&cinfo);
  snd_seq_port_info_alloca(&pinfo);
  snd_seq_client_info_set_client(cinfo, -1);
  while (snd_seq_query_next_client(seq, cinfo) >= 0) {
    const int client = snd_seq_client_info_get_client(cinfo);
    // Skips the system client and this listing client itself.
    if (client == SND_SEQ_CLIENT_SYSTEM || client == self) continue;
    snd_seq_port_info_set_client(pinfo, client);
    snd_seq_port_info_set_port(pinfo, -1);
    while (snd_seq_query_next_port(seq, pinfo) >= 0) {
      if (!WritablePort(pinfo)) continue;
      // This name is what Open compares against later, so a reused client number with a different
      // name is refused.
      ports.push_back({PortName(cinfo, pinfo), Address(client, snd_seq_port_info_get_port(pinfo))});
    }
  }
  snd_seq_close(seq);
  return ports;
}

std::unique_ptr<MidiOutput> AlsaBackend::Open(const PortInfo& port, std::string& error) {
  auto output = std::make_unique<AlsaOutput>();
  if (!output->Open(port, error)) return nullptr;
  return output;
}
