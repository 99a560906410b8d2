/*
 * Logs device, tempo, playback and send calls in order in calls, and models one device slot.
 * OpenDev opens only when devIndex_ indexes devices, and both OpenDev and CloseDev discard the
 * queued schedule. SendMsg records a copy of the staged message. The Fire methods reach the event
 * sink only when one is set.
 */
#include "tests/fakes/RecordingQuenta.h"

void RecordingQuenta::SetDevIndex(int16_t index) {
  devIndex_ = index;
  calls.push_back("DevIndex=" + std::to_string(index));
}

std::string RecordingQuenta::GetDevName() const {
  // An index outside devices yields an empty name.
  if (devIndex_ < 0 || devIndex_ >= static_cast<int>(devices.size())) return {};
  return devices[static_cast<std::size_t>(devIndex_)];
}

int16_t RecordingQuenta::GetDevCount() {
  calls.push_back("DevCount");
  return static_cast<int16_t>(devices.size());
}

void RecordingQuenta::SetTempoOfs(int16_t percent) {
  tempoOfs.push_back(percent);
  calls.push_back("TempoOfs=" + std::to_string(percent));
}

void RecordingQuenta::OpenDev() {
  calls.push_back("OpenDev");
  queued.clear();
  open_ = devIndex_ >= 0 && devIndex_ < static_cast<int>(devices.size());
}

void RecordingQuenta::CloseDev() {
  calls.push_back("CloseDev");
  queued.clear();
  open_ = false;
}

void RecordingQuenta::Play() {
  calls.push_back("Play");
  playing = true;
}

void RecordingQuenta::StopPlay() {
  calls.push_back("StopPlay");
  playing = false;
}

void RecordingQuenta::SendMsg() {
  sent.push_back(staged_);
  calls.push_back("SendMsg");
}

void RecordingQuenta::FireTag(int32_t tag) {
  if (sink_) sink_->OnTagPlayed(tag);
}
void RecordingQuenta::FirePlayEnd() {
  // Playing is cleared before the sink is told, so a handler reading it sees false.
  playing = false;
  if (sink_) sink_->OnPlayEnd();
}
void RecordingQuenta::FireError(int16_t code, std::string text) {
  if (sink_) sink_->OnError(code, text);
}
