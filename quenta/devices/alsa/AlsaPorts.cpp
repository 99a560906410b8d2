/*
 * Finds the sequencer ports that can be written to and names each as client name, port name and
 * address. Listing and re-checking build the name the same way, so an open can compare the listed
 * name with the port's current one. Also turns a "client:port" key back into its two numbers.
 */
#include "quenta/devices/alsa/AlsaPorts.h"

#include <cstdio>

namespace {

// The address is part of the name: two keyboards of one model have the same
// client and port names, and client numbers are reused after a replug.
std::string NameOf(snd_seq_client_info_t* client, snd_seq_port_info_t* port) {
  const snd_seq_addr_t* addr = snd_seq_port_info_get_addr(port);
  return std::string(snd_seq_client_info_get_name(client)) + ":" +
         snd_seq_port_info_get_name(port) + " (" + std::to_string(addr->client) + ":" +
         std::to_string(addr->port) + ")";
}

bool Writable(snd_seq_port_info_t* port) {
  const unsigned caps = snd_seq_port_info_get_capability(port);
  const unsigned want = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
  return (caps & want) == want && (caps & SND_SEQ_PORT_CAP_NO_EXPORT) == 0;
}

}  // namespace

std::vector<PortInfo> ListAlsaPorts(snd_seq_t* seq, int self) {
  std::vector<PortInfo> ports;
  snd_seq_client_info_t* cinfo;
  snd_seq_port_info_t* pinfo;
  snd_seq_client_info_alloca(&cinfo);
  snd_seq_port_info_alloca(&pinfo);
  // -1 makes the first query return the first client; each snd_seq_query_next_client call then
  // moves cinfo on to the next one.
  snd_seq_client_info_set_client(cinfo, -1);
  while (snd_seq_query_next_client(seq, cinfo) >= 0) {
    const int client = snd_seq_client_info_get_client(cinfo);
    if (client == SND_SEQ_CLIENT_SYSTEM || client == self) continue;
    snd_seq_port_info_set_client(pinfo, client);
    snd_seq_port_info_set_port(pinfo, -1);
    while (snd_seq_query_next_port(seq, pinfo) >= 0) {
      if (!Writable(pinfo)) continue;
      ports.push_back(
          {NameOf(cinfo, pinfo),
           std::to_string(client) + ":" + std::to_string(snd_seq_port_info_get_port(pinfo))});
    }
  }
  return ports;
}

std::string AlsaPortNameAt(snd_seq_t* seq, int client, int port) {
  snd_seq_client_info_t* cinfo;
  snd_seq_port_info_t* pinfo;
  snd_seq_client_info_alloca(&cinfo);
  snd_seq_port_info_alloca(&pinfo);
  // A failed query, or a port that can no longer be written to, gives an empty name, which never
  // equals a listed one.
  if (snd_seq_get_any_client_info(seq, client, cinfo) < 0 ||
      snd_seq_get_any_port_info(seq, client, port, pinfo) < 0 || !Writable(pinfo))
    return {};
  return NameOf(cinfo, pinfo);
}

bool ParseAlsaAddress(const std::string& text, int& client, int& port) {
  char tail = 0;
  // The trailing %c catches extra text: "24:0x" fills three fields and is rejected. Both numbers
  // must lie in 0..255.
  return std::sscanf(text.c_str(), "%d:%d%c", &client, &port, &tail) == 2 && client >= 0 &&
         client < 256 && port >= 0 && port < 256;
}
