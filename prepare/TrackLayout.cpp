/*
 * Counts the kept channel messages of each track and channel through the filter, then chooses the
 * song's own non-empty tracks when it is format 1 and has at most `limit` of them, or else groups
 * channels into at most `limit` music tracks.
 */
#include "prepare/TrackLayout.h"

#include <algorithm>

namespace prep {

Layout PlanLayout(const MidiSong& song, const SongTimeline& tl, const ChannelFilter& filter,
                  std::size_t limit) {
  Layout l;
  std::vector<std::size_t> perTrack(song.tracks.size());
  std::size_t perChannel[16] = {};
  for (std::size_t i = 0; i < song.tracks.size(); ++i) {
    const uint64_t start = tl.trackStart[i];
    for (const MidiEvent& e : song.tracks[i].events) {
      if (!e.isChannel()) continue;
      // Channel counts use the status after filtering, so drums moved by --drums-to count on their
      // new channel.
      const int status = filter.Status(e);
      if (status < 0) continue;
      l.lastTick = std::max(l.lastTick, e.tick + start);
      ++perTrack[i];
      ++perChannel[status & 0x0F];
    }
  }
  const auto used = static_cast<std::size_t>(
      std::count_if(perTrack.begin(), perTrack.end(), [](std::size_t n) { return n > 0; }));
  l.trackGroup.resize(song.tracks.size());
  // Empty tracks take no group, so their trackGroup entries stay 0 and are never asked for.
  if (song.format == 1 && used <= limit) {
    for (std::size_t i = 0; i < perTrack.size(); ++i) {
      if (perTrack[i] == 0) continue;
      l.trackGroup[i] = l.sizes.size();
      l.sizes.push_back(perTrack[i]);
    }
    return l;
  }
  l.byChannel = true;
  std::vector<std::size_t> channels;
  for (std::size_t c = 0; c < 16; ++c)
    if (perChannel[c] > 0) channels.push_back(c);
  const std::size_t n = channels.size();
  const std::size_t groups = std::min(n, limit);
  l.sizes.resize(groups);
  for (std::size_t rank = 0; rank < n; ++rank) {
    // Spreads the used channels evenly over the groups, keeping their order: 16 channels into 10
    // groups put channels of rank 0 and 1 in group 0, 2 and 3 in group 1, 4 in group 2. With no
    // channels there are no groups.
    const std::size_t k = rank * groups / n;
    l.channelGroup[channels[rank]] = k;
    l.sizes[k] += perChannel[channels[rank]];
  }
  return l;
}

}  // namespace prep
