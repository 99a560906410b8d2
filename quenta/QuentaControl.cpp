#include "quenta/QuentaControl.h"

namespace {
// Lists no device until the real devices are in place.
class NoDeviceControl : public QuentaControl {
 public:
  void SetEventSink(QuentaEvents*) override {}
  int16_t GetDevIndex() const override { return index_; }
  void SetDevIndex(int16_t index) override { index_ = index; }
  std::string GetDevName() const override { return {}; }
  int16_t GetDevCount() override { return 0; }
  int32_t GetDevHandle() const override { return 0; }
  void SetMsgStatus(int16_t) override {}
  void SetMsgData1(int16_t) override {}
  void SetMsgData2(int16_t) override {}
  void SetMsgTimeMs(int32_t) override {}
  void SetMsgTag(int32_t) override {}
  void SetTempoOfs(int16_t) override {}
  void OpenDev() override {}
  void CloseDev() override {}
  void Play() override {}
  void StopPlay() override {}
  void QueueMsg() override {}
  void SendMsg() override {}
  int PrepareHeader(int32_t, MidiHdr*) override { return midiout::kInvalidHandle; }
  int LongMsg(int32_t, MidiHdr*) override { return midiout::kInvalidHandle; }
  int UnprepareHeader(int32_t, MidiHdr*) override { return midiout::kInvalidHandle; }

 private:
  int16_t index_ = 0;
};
}  // namespace

std::unique_ptr<QuentaControl> MakeQuentaControl(PostToDialog /*post*/) {
  return std::make_unique<NoDeviceControl>();
}
