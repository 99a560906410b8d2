/*
 * Adapts prep::SongPreview to the ListenEngine interface, built with the poster from
 * MakeQtPoster(). Devices, SetSong and Stop pass straight through. Play packs its arguments into a
 * PreviewRequest. Poll copies the preview's status into the engine's Status.
 */
#include "prepare/window/PreviewEngine.h"

#include "platform/qt/QtPostToDialog.h"
#include "prepare/listen/SongPreview.h"

namespace {

class PreviewEngine : public ListenEngine {
 public:
  PreviewEngine() : preview_(MakeQtPoster()) {}

  std::vector<std::string> Devices() override { return preview_.Devices(); }
  int SetSong(std::span<const uint8_t> outputMid, int leadInMeasures, std::string& error) override {
    return preview_.SetSong(outputMid, leadInMeasures, error);
  }
  int Play(int measure, int device, std::optional<PerformanceSettings> keyboard,
           std::string& error) override {
    prep::PreviewRequest request;
    request.measure = measure;
    request.device = device;
    request.keyboard = keyboard;
    return preview_.Play(request, error);
  }
  void Stop() override { preview_.Stop(); }
  Status Poll() override {
    const prep::PreviewStatus s = preview_.Poll();
    // Brace initialisation fills Status in declaration order, so these five values must stay in
    // the same order as Status's fields.
    return {s.playing, s.measure, s.ended, s.error, s.errorText};
  }

 private:
  prep::SongPreview preview_;
};

}  // namespace

std::unique_ptr<ListenEngine> MakePreviewEngine() {
  return std::make_unique<PreviewEngine>();
}
