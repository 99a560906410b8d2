#pragma once

#include <cstdint>
#include <string>

#include "import/ByteSource.h"
#include "import/EventList.h"
#include "import/LoadAccepts.h"
#include "import/Result.h"
#include "import/SongFacts.h"

// The Standard MIDI File reader: checks the header, reads up to eleven track
// chunks of a format 1 file and adds one line per event of interest to the
// event list, setting the song facts on the way. Each event is offered to a
// fixed sequence of recognisers; each either consumes the whole event or
// seeks back to where it began and declines (returns 0).
class SmfReader {
 public:
  static constexpr uint32_t TrkMaxCn = load_accepts::kMaxTracks;

  // `fileSize` is the size measured when the file was opened.
  SmfReader(ByteSource& src, uint64_t fileSize, SongFacts& song, EventList& list)
      : src_(src), FileSize(fileSize), song_(song), list_(list) {}

  int FindMThd();      // 1 when the next four bytes are "MThd"
  void GetDivision();  // sets SmfFormat and Division; checks nothing
  // Reads the track chunks into the list; a failure carries Load's status text.
  Result ReadTracks();

  // The recognisers, public for the tests.
  int FindMTrk();
  int GetDtTimeM();
  int GetMetaLen(uint32_t& len);
  int F0F7_event();
  int FF_event(uint16_t& endOfTrack, int16_t& bpm);
  int TimeSig_event();
  int KeySig_event();
  int Tempo_event(int16_t& bpm);
  int ProgChg_event(uint16_t& program, uint16_t& channel);
  int ChPress_event();
  int PitchBend_event(uint16_t& data1, uint16_t& data2, uint16_t& channel);
  int CtrlChg_event(uint16_t& controller, uint16_t& value, uint16_t& channel);
  int NoteOn_event(uint16_t& key, uint16_t& velocity, uint16_t& channel);
  int NoteOff_event(uint16_t& key, uint16_t& velocity, uint16_t& channel);

  uint32_t TrkCount = 0;
  int32_t TrkTime = 0;
  uint32_t DtTime = 0;
  uint32_t ReadErr = 0;

 private:
  int ReadVarLen(uint32_t& value);
  // A channel message of status `high` with two data bytes taken as they come.
  int TwoData_event(unsigned high, uint16_t& data1, uint16_t& data2, uint16_t& channel);
  int Note_event(unsigned high, uint16_t& key, uint16_t& velocity, uint16_t& channel);
  void AddLine(int kind, int v1, int v2, int channel);

  ByteSource& src_;
  uint64_t FileSize;
  SongFacts& song_;
  EventList& list_;
  bool newTrack_ = true;
};
