#include "prepare/listen/CutSchedule.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "transport/PlayTag.h"

namespace prep {
namespace {

constexpr int kChannels = 16;
constexpr int kKeys = 128;
constexpr int16_t kClock = 0xF8;
constexpr int16_t kStart = 0xFA;
constexpr int16_t kDrumOff = 0x89;  // a marker's note off
constexpr int kStopKey = 51;

// The state a channel keeps, in the order it is sent again: the bank before
// the program it selects, then the controllers and the bend.
enum Slot { kBank, kProgram, kPan, kSustain, kReverb, kBend, kSlots };

int Kind(const CompiledMsg& m) {
  return m.status & 0xF0;
}
int ChannelOf(const CompiledMsg& m) {
  return m.status & 0x0F;
}
bool IsChannelMessage(const CompiledMsg& m) {
  return m.status >= 0x80 && m.status < 0xF0;
}
bool IsNoteOn(const CompiledMsg& m) {
  return Kind(m) == 0x90 && m.data2 > 0;
}
bool IsNoteOff(const CompiledMsg& m) {
  return Kind(m) == 0x80 || (Kind(m) == 0x90 && m.data2 == 0);
}

int SlotOf(const CompiledMsg& m) {
  switch (Kind(m)) {
    case 0xB0:
      switch (m.data1) {
        case 0:
          return kBank;
        case 10:
          return kPan;
        case 64:
          return kSustain;
        case 91:
          return kReverb;
        default:
          return -1;
      }
    case 0xC0:
      return kProgram;
    case 0xE0:
      return kBend;
    default:
      return -1;
  }
}

// A fill returns to the main section by itself; the passes change nothing.
bool ChoosesSection(int key) {
  return key != 56 && key != 61 && key != 62;
}

// Whether a message is due before the cut. Note offs were queued a little
// early and count from their own tick; a MIDI start comes 1 ms before the
// measure it starts; the clock is cut at the measure's own clock.
bool Before(const CompiledMsg& m, const ScheduleCut& cut) {
  if (m.status == kClock) return m.timeMs < cut.clockCutMs;
  if (m.status == kStart) return m.timeMs + 1 < cut.cutMs;
  if (Kind(m) == 0x80 && m.status != kDrumOff) return m.timeMs + cut.noteOffLead < cut.cutMs;
  return m.timeMs < cut.cutMs;
}

class Cutter {
 public:
  explicit Cutter(const ScheduleCut& cut) : cut_(cut) {}

  void Take(const CompiledMsg& m) {
    const playtag::Decoded tag = playtag::Decode(m.tag);
    if (m.tag != 0 && tag.tempo) {
      // A tempo change at the cut is in force from its start.
      if (m.timeMs <= cut_.cutMs)
        tempoPercent_ = tag.tempoPercent;
      else
        after_.push_back(m);
      return;
    }
    if (Before(m, cut_))
      TakeBefore(m, tag);
    else
      TakeAfter(m);
  }

  CutResult Result() const {
    CutResult out;
    out.tempoPercent = tempoPercent_;
    for (const auto& slots : state_)
      for (const auto& m : slots)
        if (m) out.msgs.push_back({m->status, m->data1, m->data2, 0, 0});
    const bool running = lastStartMs_ != kNever && lastStartMs_ > lastStopMs_;
    if (cut_.keyboard && running) {
      if (section_)
        out.msgs.push_back({section_->status, section_->data1, section_->data2, 0, section_->tag});
      out.msgs.push_back({kStart, 0, 0, 0, 0});
    }
    for (CompiledMsg m : after_) {
      m.timeMs = std::max<int32_t>(0, m.timeMs - cut_.cutMs);
      // The start the style is already running with went out first.
      if (m.status == kStart && m.timeMs == 0 && running && cut_.keyboard) continue;
      out.msgs.push_back(m);
    }
    return out;
  }

 private:
  static constexpr int64_t kNever = std::numeric_limits<int64_t>::min();

  void TakeBefore(const CompiledMsg& m, const playtag::Decoded& tag) {
    if (m.tag != 0) {
      TakeMarker(m, tag.count);
      return;
    }
    if (m.status == kStart) {
      lastStartMs_ = std::max<int64_t>(lastStartMs_, m.timeMs);
      return;
    }
    if (!IsChannelMessage(m)) return;
    uint16_t& held = held_[static_cast<std::size_t>(ChannelOf(m))][m.data1 & 0x7F];
    if (IsNoteOn(m)) {
      ++held;
    } else if (IsNoteOff(m)) {
      if (held > 0) --held;
    } else if (const int slot = SlotOf(m); slot >= 0) {
      state_[static_cast<std::size_t>(ChannelOf(m))][static_cast<std::size_t>(slot)] = m;
    }
  }

  // A marker before the cut: remembered when it chose a section, forgotten
  // at a stop marker, which also stops the style.
  void TakeMarker(const CompiledMsg& m, int32_t count) {
    if (count <= cut_.preStartCount || count < 1) return;
    const auto index = static_cast<std::size_t>(count - 1);
    const int key = index < cut_.markerKeys.size() ? cut_.markerKeys[index] : 0;
    if (key == kStopKey) {
      lastStopMs_ = std::max<int64_t>(lastStopMs_, m.timeMs);
      section_.reset();
    } else if (ChoosesSection(key)) {
      section_ = m;
    }
  }

  void TakeAfter(const CompiledMsg& m) {
    if (!cut_.keyboard) {
      // The song alone: its channel messages, not the markers' messages.
      if (m.tag != 0 || !IsChannelMessage(m) || m.status == kDrumOff) return;
    }
    if (IsNoteOff(m) && IsChannelMessage(m)) {
      uint16_t& held = held_[static_cast<std::size_t>(ChannelOf(m))][m.data1 & 0x7F];
      // The note off of a note begun before the cut, which was not sounded.
      if (held > 0) {
        --held;
        return;
      }
    }
    after_.push_back(m);
  }

  const ScheduleCut& cut_;
  std::array<std::array<std::optional<CompiledMsg>, kSlots>, kChannels> state_{};
  std::array<std::array<uint16_t, kKeys>, kChannels> held_{};
  std::optional<CompiledMsg> section_;
  int64_t lastStartMs_ = kNever;
  int64_t lastStopMs_ = kNever;
  int tempoPercent_ = 0;
  std::vector<CompiledMsg> after_;
};

}  // namespace

CutResult CutSchedule(const std::vector<CompiledMsg>& queued, const ScheduleCut& cut) {
  Cutter cutter(cut);
  for (const CompiledMsg& m : queued) cutter.Take(m);
  return cutter.Result();
}

}  // namespace prep
