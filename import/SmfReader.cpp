#include "import/SmfReader.h"

#include <algorithm>

#include "import/EventLine.h"
#include "import/Format.h"

namespace {

// 60,000,000 / tempo as a 16-bit signed number: tempos faster than 1,832
// microseconds per quarter note would overflow it, so the quotient is held at
// 32,767 beats per minute.
int16_t BpmOf(uint32_t tempoUs) {
  const uint32_t q = 60'000'000u / tempoUs;
  return static_cast<int16_t>(q > 32'767u ? 32'767u : q);
}

}  // namespace

int SmfReader::FindMThd() {
  const uint64_t start = src_.tell();
  for (char c : {'M', 'T', 'h', 'd'}) {
    if (src_.get() != static_cast<uint8_t>(c)) {
      src_.seek(start);
      return 0;
    }
  }
  return 1;
}

void SmfReader::GetDivision() {
  src_.skip(4);  // chunk length: the header is taken to be 6 bytes long
  const uint32_t f1 = src_.get();
  song_.SmfFormat = f1 << 8 | src_.get();
  src_.get();  // track count, not used
  src_.get();
  const uint32_t d1 = src_.get();
  song_.Division = d1 << 8 | src_.get();
}

int SmfReader::FindMTrk() {
  const uint64_t start = src_.tell();
  for (char c : {'M', 'T', 'r', 'k'}) {
    if (src_.get() != static_cast<uint8_t>(c)) {
      src_.seek(start);
      return 0;
    }
  }
  return 1;
}

// A variable-length quantity of at most four bytes; 0 when the fourth byte
// still has bit 7 set.
int SmfReader::ReadVarLen(uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    const uint8_t b = src_.get();
    value = value << 7 | (b & 0x7Fu);
    if ((b & 0x80) == 0) return 1;
  }
  return 0;
}

int SmfReader::GetDtTimeM() {
  return ReadVarLen(DtTime);
}

int SmfReader::GetMetaLen(uint32_t& len) {
  if (ReadVarLen(len)) return 1;
  ReadErr = 4;
  return 0;
}

int SmfReader::F0F7_event() {
  const uint64_t start = src_.tell();
  if (src_.get() != 0xF0) {
    src_.seek(start);
    return 0;
  }
  // A read at the end does not move, so the end is always reached.
  for (;;) {
    const uint8_t b = src_.get();
    if (src_.tell() >= FileSize) {
      if (b == 0xF7) return 1;
      ReadErr = 1;
      return 0;
    }
    if (b == 0xF7) return 1;
  }
}

int SmfReader::FF_event(uint16_t& endOfTrack, int16_t& bpm) {
  endOfTrack = 0;
  const uint64_t start = src_.tell();
  if (src_.get() == 0xFF && src_.get() == 0x2F && src_.get() == 0x00) {
    endOfTrack = 1;
    return 1;
  }
  src_.seek(start);
  if (TimeSig_event() || KeySig_event()) return 1;
  if (Tempo_event(bpm)) return 2;
  if (ReadErr != 0) return 0;
  if (src_.get() == 0xFF) {
    src_.get();  // meta type: any
    uint32_t len = 0;
    if (GetMetaLen(len)) {
      src_.skip(len);  // the length is used only to seek
      return 1;
    }
  }
  src_.seek(start);
  return 0;
}

int SmfReader::TimeSig_event() {
  const uint64_t start = src_.tell();
  if (src_.get() != 0xFF || src_.get() != 0x58 || src_.get() != 0x04) {
    src_.seek(start);
    return 0;
  }
  const uint8_t nn = src_.get();
  const uint8_t dd = src_.get();
  src_.get();  // clocks per metronome click, not used
  const uint8_t bb = src_.get();
  if (nn == 2 && dd == 2 && bb == 8) {
    song_.TimeSigTxt = "2/4";
    song_.SoNoteDen = 2;
  } else if (nn == 3 && dd == 2 && bb == 8) {
    song_.TimeSigTxt = "3/4";
    song_.SoNoteDen = 3;
    song_.Sig34On = 1;
  } else if (nn == 4 && dd == 2 && bb == 8) {
    song_.TimeSigTxt = "4/4";
    song_.SoNoteDen = 4;
  } else if (nn == 6 && dd == 3 && bb == 8) {
    song_.TimeSigTxt = "6/8";
    song_.SoNoteDen = 3;
  } else {
    song_.TimeSigTxt = "?/?";
    ReadErr = 1;
  }
  song_.MesuLen = song_.Division * song_.SoNoteDen;
  return 1;
}

int SmfReader::KeySig_event() {
  const uint64_t start = src_.tell();
  if (src_.get() != 0xFF || src_.get() != 0x59 || src_.get() != 0x02) {
    src_.seek(start);
    return 0;
  }
  src_.get();
  src_.get();
  return 1;
}

int SmfReader::Tempo_event(int16_t& bpm) {
  const uint64_t start = src_.tell();
  if (src_.get() != 0xFF || src_.get() != 0x51 || src_.get() != 0x03) {
    src_.seek(start);
    return 0;
  }
  const uint32_t t1 = src_.get();
  const uint32_t t2 = src_.get();
  const uint32_t t3 = src_.get();
  const uint32_t value = t1 << 16 | t2 << 8 | t3;
  if (value == 0) {
    ReadErr = 3;
    return 0;
  }
  if (song_.TempoBpm == 0) {
    song_.TempoUs = static_cast<int32_t>(value);
    song_.TempoBpm = BpmOf(value);
  }
  bpm = BpmOf(value);
  return 1;
}

int SmfReader::ProgChg_event(uint16_t& program, uint16_t& channel) {
  const uint64_t start = src_.tell();
  const uint8_t s = src_.get();
  if ((s >> 4) != 0xC) {
    src_.seek(start);
    return 0;
  }
  program = src_.get();
  channel = static_cast<uint16_t>((s & 0x0F) + 1);
  return 1;
}

int SmfReader::ChPress_event() {
  const uint64_t start = src_.tell();
  if ((src_.get() >> 4) != 0xD) {
    src_.seek(start);
    return 0;
  }
  src_.get();
  return 1;
}

int SmfReader::TwoData_event(unsigned high, uint16_t& data1, uint16_t& data2, uint16_t& channel) {
  const uint64_t start = src_.tell();
  const uint8_t s = src_.get();
  if (static_cast<unsigned>(s >> 4) != high) {
    src_.seek(start);
    return 0;
  }
  data1 = src_.get();
  data2 = src_.get();
  channel = static_cast<uint16_t>((s & 0x0F) + 1);
  return 1;
}

int SmfReader::PitchBend_event(uint16_t& data1, uint16_t& data2, uint16_t& channel) {
  return TwoData_event(0xE, data1, data2, channel);
}

int SmfReader::CtrlChg_event(uint16_t& controller, uint16_t& value, uint16_t& channel) {
  return TwoData_event(0xB, controller, value, channel);
}

int SmfReader::Note_event(unsigned high, uint16_t& key, uint16_t& velocity, uint16_t& channel) {
  const uint64_t start = src_.tell();
  const uint8_t s = src_.get();
  if (static_cast<unsigned>(s >> 4) != high) {
    src_.seek(start);
    return 0;
  }
  const uint8_t k = src_.get();
  if (k & 0x80) {
    src_.seek(start);
    return 0;
  }
  const uint8_t v = src_.get();
  if (v & 0x80) {
    src_.seek(start);
    return 0;
  }
  key = k;
  velocity = v;
  channel = static_cast<uint16_t>((s & 0x0F) + 1);
  return 1;
}

int SmfReader::NoteOn_event(uint16_t& key, uint16_t& velocity, uint16_t& channel) {
  return Note_event(0x9, key, velocity, channel);
}

int SmfReader::NoteOff_event(uint16_t& key, uint16_t& velocity, uint16_t& channel) {
  return Note_event(0x8, key, velocity, channel);
}

void SmfReader::AddLine(int kind, int v1, int v2, int channel) {
  list_.addEvent(TrkTime, kind, v1, v2, channel);
}

Result SmfReader::ReadTracks() {
  song_.TempoBpm = 0;
  song_.Sig34On = 0;
  ReadErr = 0;
  TrkCount = 0;
  TrkTime = 0;
  newTrack_ = true;
  // An event line takes at least 3 bytes of the file, most take 4: room for
  // the usual count saves regrowing the list (capped, for files of sysex).
  list_.reserve(static_cast<std::size_t>(std::min<uint64_t>(FileSize / 4, 1u << 22)));
  // Every pass consumes at least one byte (a delta time inside the file), or
  // ends the load, so the loop always ends.
  while (src_.tell() < FileSize) {
    if (newTrack_) {
      newTrack_ = false;
      if (++TrkCount > TrkMaxCn) return Result::Ok();  // a twelfth track: the rest is ignored
      TrkTime = 0;
      if (!FindMTrk()) {
        return Result::Fail("No Track Found");
      }
      src_.skip(4);  // chunk length, not used: a track ends with its end-of-track event
    }
    if (!GetDtTimeM()) {
      return Result::Fail("GetDtTimeM() Error");
    }
    // The tick wraps around like the 32-bit sum it is, without overflow.
    TrkTime = static_cast<int32_t>(static_cast<uint32_t>(TrkTime) + DtTime);

    // Each kind of event starts with its own status byte: only the reader of
    // that kind is tried (the others would each read it and step back).
    const uint64_t at = src_.tell();
    const uint8_t status = src_.get();
    src_.seek(at);

    const int sysex = status == 0xF0 ? F0F7_event() : 0;
    if (ReadErr != 0) {
      return Result::Fail(Format("F0F7_event() Error <%d>", static_cast<int>(ReadErr)));
    }
    if (sysex) continue;

    uint16_t endOfTrack = 0;
    int16_t bpm = 0;
    const int meta = status == 0xFF ? FF_event(endOfTrack, bpm) : 0;
    if (ReadErr != 0) {
      return Result::Fail(Format("FF_event() Error <%d>,<%s>", static_cast<int>(ReadErr),
                                 song_.TimeSigTxt.c_str()));
    }
    if (meta == 2) AddLine(kTempo, bpm < 1 ? 1 : (bpm > 250 ? 250 : bpm), 0, 0);
    if (endOfTrack) {
      newTrack_ = true;
      continue;
    }
    if (meta != 0) continue;

    uint16_t a = 0, b = 0, ch = 0;
    const unsigned high = status >> 4;
    if (high == 0xC && ProgChg_event(a, ch)) {
      AddLine(kProgChg, a, 0, ch);
    } else if (high == 0xD && ChPress_event()) {
      // channel pressure: no line
    } else if (high == 0xE && PitchBend_event(a, b, ch)) {
      AddLine(kPitchBend, a, b, ch);
    } else if (high == 0xB && CtrlChg_event(a, b, ch)) {
      if (load_accepts::KeepsController(a)) AddLine(kCtrlChg, a, b, ch);
    } else if (high == 0x9 && NoteOn_event(a, b, ch)) {
      AddLine(kNoteOn, a, b, ch);
    } else if (high == 0x8 && NoteOff_event(a, b, ch)) {
      AddLine(kNoteOff, a, b, ch);
    } else {
      return Result::Fail("Error: Found an invalid event");
    }
  }
  return Result::Ok();
}
