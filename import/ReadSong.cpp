/*
 * Drives SmfReader over a song's bytes in the order Load uses and reports how far it came, with
 * the status text Load shows.
 */
#include "import/ReadSong.h"

#include "import/ByteSource.h"
#include "import/Format.h"
#include "import/SmfReader.h"

SongRead ReadSong(std::span<const uint8_t> bytes, SongFacts& song, EventList& events,
                  const std::function<void()>& headerAccepted) {
  SongRead out;
  ByteSource src(bytes);
  SmfReader reader(src, src.size(), song, events);
  // With no header, result stays at its default, kSongNoMThd.
  if (!reader.FindMThd()) {
    out.status = "No MThd Found";
    return out;
  }
  reader.GetDivision();
  if (song.SmfFormat != 1) {
    out.result = kSongUnsupported;
    out.status = Format("Unsupported input MIDI file <Ft=%d>", static_cast<int>(song.SmfFormat));
    return out;
  }
  if (headerAccepted) headerAccepted();
  // Cleared only after the format is accepted, so a refused file leaves the previous list intact.
  events.clear();
  const Result tracks = reader.ReadTracks();
  // Set before the success check, so a failed read still reports the track chunks begun.
  out.tracksBegun = reader.TrkCount;
  if (!tracks.ok) {
    out.result = kSongBadTracks;
    out.status = tracks.text;
    return out;
  }
  // Set only on success; for example TempoUs 500000 and Division 480 give MsPerTick 500000 / 1000
  // / 480, about 1.0417.
  song.ItemCount = events.count();
  // Division 0 has no finite milliseconds per tick: 0 stands for "unknown",
  // and the Queue command refuses such a song.
  song.MsPerTick = song.Division == 0
                       ? 0.0f
                       : static_cast<float>(static_cast<double>(song.TempoUs) / 1000.0 /
                                            static_cast<double>(song.Division));
  out.result = kSongLoaded;
  out.status = Format("%d items loaded, SoNoteDen=%d(%d), MesuLen=%d",
                      static_cast<int>(song.ItemCount), static_cast<int>(song.SoNoteDen),
                      static_cast<int>(song.Sig34On), static_cast<int>(song.MesuLen));
  return out;
}
