/*
 * PrepareHeader sets kPrepared, LongMsg refuses an unprepared header and then marks it kDone, or
 * kInQueue under neverDone, and UnprepareHeader refuses while kInQueue is set.
 */
#include "tests/fakes/RecordingOutputs.h"

int RecordingLongOut::PrepareHeader(int32_t /*handle*/, MidiHdr* hdr) {
  // A failure leaves the flags and the counter untouched.
  if (failPrepare) return failPrepare;
  ++prepares;
  hdr->flags.fetch_or(midiout::kPrepared);
  return midiout::kNoError;
}

int RecordingLongOut::LongMsg(int32_t handle, MidiHdr* hdr) {
  if (failLongMsg) return failLongMsg;
  if (!(hdr->flags.load() & midiout::kPrepared)) return midiout::kUnprepared;
  sent.emplace_back(hdr->data, hdr->data + hdr->length);
  handles.push_back(handle);
  hdr->flags.fetch_and(~midiout::kDone);
  hdr->flags.fetch_or(neverDone ? midiout::kInQueue : midiout::kDone);
  return midiout::kNoError;
}

int RecordingLongOut::UnprepareHeader(int32_t /*handle*/, MidiHdr* hdr) {
  if (hdr->flags.load() & midiout::kInQueue) return midiout::kStillPlaying;
  ++unprepares;
  hdr->flags.fetch_and(~midiout::kPrepared);
  return midiout::kNoError;
}
