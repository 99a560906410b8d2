#include "prepare/listen/SongPreview.h"

#include <algorithm>
#include <cmath>

#include "compile/Compiler.h"
#include "compile/CompilerState.h"
#include "compile/CompilerTexts.h"
#include "compile/TimeBase.h"
#include "import/EventList.h"
#include "import/Format.h"
#include "import/ReadSong.h"
#include "import/SongFacts.h"
#include "prepare/listen/CutSchedule.h"
#include "prepare/listen/EventLineFacts.h"
#include "prepare/listen/PlayheadMap.h"
#include "prepare/listen/ScheduleCollector.h"
#include "quenta/MonotonicClock.h"
#include "quenta/QuentaControl.h"
#include "transport/PlayTag.h"
#include "transport/SectionControlSender.h"
#include "transport/StagedMessage.h"
#include "transport/StopAndSilence.h"
#include "transport/TransportState.h"

namespace prep {
namespace {

constexpr int32_t kFirstMarker = 1;
constexpr int32_t kClocksPerQuarter = 24;

// Hands the control's watch on to the window's, and keeps the callback, so
// that the preview can run the control's waiting events itself when it must
// know their outcome before it returns.
class RelayWatch : public DialogWatch {
 public:
  explicit RelayWatch(std::unique_ptr<DialogWatch> inner) : inner_(std::move(inner)) {}
  void Watch(int fd, std::function<void()> ready) override {
    ready_ = ready;
    if (inner_) inner_->Watch(fd, std::move(ready));
  }
  void RunNow() const {
    if (ready_) ready_();
  }

 private:
  std::unique_ptr<DialogWatch> inner_;
  std::function<void()> ready_;
};

}  // namespace

class SongPreview::Impl : public QuentaEvents {
 public:
  Impl(const SongPreview::ControlMaker& make, std::unique_ptr<DialogWatch> watch,
       std::shared_ptr<PlayerClock> clock)
      : clock_(std::move(clock)) {
    auto relay = std::make_unique<RelayWatch>(std::move(watch));
    relay_ = relay.get();
    ctl_ = make(std::move(relay));
    ctl_->SetEventSink(this);
  }

  ~Impl() override {
    Stop();
    ctl_->SetEventSink(nullptr);
    ctl_.reset();
  }

  std::vector<std::string> Devices() {
    std::vector<std::string> names;
    const int16_t n = ctl_->GetDevCount();
    for (int16_t i = 0; i < n; ++i) {
      ctl_->SetDevIndex(i);
      names.push_back(ctl_->GetDevName());
    }
    devCount_ = n;
    return names;
  }

  int SetSong(std::span<const uint8_t> bytes, int leadIn, std::string& error) {
    Stop();
    // The same song again (the window hands it over before each Play): its
    // reading and its compile stay.
    if (haveSong_ && std::equal(bytes.begin(), bytes.end(), bytes_.begin(), bytes_.end())) {
      leadIn_ = std::max(0, leadIn);
      return preview::kOk;
    }
    haveSong_ = false;
    compiled_.reset();
    bytes_.assign(bytes.begin(), bytes.end());
    song_ = SongFacts{};
    const SongRead read = ReadSong(bytes, song_, events_);
    if (read.result != kSongLoaded) {
      error = read.status;
      return preview::kNoSong;
    }
    if (!SongCanBeTimed(song_)) {
      error = compiler_text::kUntimeable;
      return preview::kRefused;
    }
    leadIn_ = std::max(0, leadIn);
    markerKeys_ = MarkerKeys(events_, song_.ItemCount);
    lastTick_ = LastTick(events_, song_.ItemCount);
    haveSong_ = true;
    return preview::kOk;
  }

  int LastMeasure() const {
    if (!haveSong_) return 0;
    const auto measureTicks = static_cast<int64_t>(song_.SoNoteDen) * song_.Division;
    return static_cast<int>(lastTick_ / measureTicks) - leadIn_ + 1;
  }

  int Play(const PreviewRequest& request, std::string& error) {
    if (!haveSong_) {
      error = "no song to play";
      return preview::kNoSong;
    }
    const int first = 1 - leadIn_;
    if (request.measure < first || request.measure > LastMeasure()) {
      error = Format("measure %d is not in the song: it plays measures %d to %d", request.measure,
                     first, LastMeasure());
      return preview::kBadMeasure;
    }
    if (request.device < 0 || request.device >= devCount_) {
      error = Format("no MIDI output in row %d: list the devices again", request.device);
      return preview::kNoDevice;
    }

    // The song alone is compiled with the default settings: their markers'
    // messages are left out.
    const PerformanceSettings settings = request.keyboard.value_or(PerformanceSettings{});
    if (const int rc = Compile(settings, error); rc != preview::kOk) return rc;
    const CompilerState& cs = compiled_->state;
    const ScheduleCollector& collected = compiled_->schedule;

    // Measure n of the file (from 0) begins at the tick n measures in.
    const int64_t n = request.measure - first;
    ScheduleCut cut;
    cut.cutMs = LineTimeMs(cs, static_cast<int32_t>(n * cs.MeasureTicks));
    cut.clockCutMs = ClampToInt32(ClockTimeMs(cs, n * cs.SoNoteDen * kClocksPerQuarter));
    cut.noteOffLead = cs.NoteOffLead;
    cut.markerKeys = markerKeys_;
    cut.preStartCount = cs.PreStartCount;
    cut.keyboard = request.keyboard.has_value();
    const CutResult part = CutSchedule(collected.queued, cut);

    Stop();
    if (!OpenDevice(request.device, error)) return preview::kDeviceFailed;
    keyboard_ = request.keyboard;
    // The keyboard's set-up goes out at once, as Queue sends it.
    if (keyboard_)
      for (const CompiledMsg& m : collected.sent) SendNow(*ctl_, {m.status, m.data1, m.data2});
    ctl_->SetTempoOfs(static_cast<int16_t>(part.tempoPercent));
    for (const CompiledMsg& m : part.msgs)
      QueueAt(*ctl_, {m.status, m.data1, m.data2}, m.timeMs, m.tag);
    prevSection_ = -1;
    ctl_->Play();
    map_ = PlayheadMap(clock_->Now(), part.tempoPercent, part.msgs);
    cutMs_ = cut.cutMs;
    msPerQuarter_ = cs.MsPerQuarter;
    playing_ = true;
    Position(clock_->Now());
    return preview::kOk;
  }

  void Stop() {
    if (!open_) return;
    if (playing_) Position(clock_->Now());
    playing_ = false;
    open_ = false;
    StopAndSilence(*ctl_, devIndex_);
  }

  PreviewStatus Poll() {
    if (playing_) Position(clock_->Now());
    PreviewStatus s;
    s.playing = playing_;
    s.tick = tick_;
    s.measure = measure_;
    s.ended = std::exchange(ended_, false);
    s.error = std::exchange(error_, preview::kOk);
    s.errorText = std::move(errorText_);
    errorText_.clear();
    return s;
  }

  // The control's events, on the window's thread.
  void OnTagPlayed(int32_t& tag) override {
    const playtag::Decoded played = playtag::Decode(tag);
    // Inside this handler the new tempo counts from the tag's own due time,
    // as the playhead map assumes.
    if (played.tempo) ctl_->SetTempoOfs(static_cast<int16_t>(played.tempoPercent));
    if (!keyboard_ || keyboard_->brand != Brand::Yamaha) return;
    // Yamaha sections as the dialog's tag handler switches them: each held
    // from its marker to the next tag.
    if (played.count == kFirstMarker) prevSection_ = -1;
    if (prevSection_ >= 0) {
      (void)SendSectionControl(*ctl_, section_, handle_, static_cast<uint8_t>(prevSection_), 0);
      prevSection_ = -1;
    }
    if (played.section >= 0) {
      (void)SendSectionControl(*ctl_, section_, handle_, static_cast<uint8_t>(played.section), 1);
      prevSection_ = static_cast<int16_t>(played.section);
    }
  }

  void OnPlayEnd() override {
    if (!playing_) return;
    Stop();
    ended_ = true;
  }

  void OnError(int16_t& /*code*/, std::string& text) override {
    if (opening_) {
      openError_ = text;
      return;
    }
    // A failure is reported once, and only while the device it concerns is
    // still the open one: a device that works has no failure to report.
    if (!open_ || ctl_->GetDevHandle() != 0) return;
    Stop();
    error_ = preview::kDeviceFailed;
    errorText_ = text;
  }

 private:
  // Compiles the whole song as the Queue command does, unless it was
  // compiled for these settings already: playing from another measure then
  // costs no compile.
  int Compile(const PerformanceSettings& settings, std::string& error) {
    if (compiled_ && compiled_->settings == settings) return preview::kOk;
    compiled_.reset();
    auto c = std::make_unique<Compiled>();
    c->settings = settings;
    SongFacts song = song_;
    BeginCompile(song, c->state);
    const Result r = CompileSchedule({events_, song, c->settings, c->state, c->schedule});
    if (!r.ok) {
      error = r.text;
      return preview::kRefused;
    }
    compiled_ = std::move(c);
    return preview::kOk;
  }

  // Opens the device as the Queue command does (which empties the schedule).
  bool OpenDevice(int row, std::string& error) {
    devIndex_ = static_cast<int16_t>(row);
    ctl_->SetDevIndex(devIndex_);
    ctl_->StopPlay();
    ctl_->CloseDev();
    opening_ = true;
    openError_.clear();
    ctl_->OpenDev();
    handle_ = ctl_->GetDevHandle();
    if (handle_ == 0) {
      // The control reports why through its events: take them now.
      relay_->RunNow();
      opening_ = false;
      ctl_->SetDevIndex(devIndex_);
      error = openError_.empty() ? "Cannot open " + ctl_->GetDevName() : openError_;
      ctl_->CloseDev();
      return false;
    }
    opening_ = false;
    open_ = true;
    return true;
  }

  // Moves the playhead to clock time `nowNs`.
  void Position(int64_t nowNs) {
    const double ms = map_.MsAt(nowNs) + cutMs_;
    const double quarters = msPerQuarter_ > 0 ? ms / msPerQuarter_ : 0.0;
    const double ticks = quarters * song_.Division;
    tick_ = static_cast<uint32_t>(std::clamp(ticks, 0.0, 4294967295.0));
    measure_ = quarters / song_.SoNoteDen - leadIn_ + 1;
  }

  std::shared_ptr<PlayerClock> clock_;
  RelayWatch* relay_ = nullptr;  // owned by the control
  std::unique_ptr<QuentaControl> ctl_;
  int16_t devCount_ = 0;

  std::vector<uint8_t> bytes_;  // the song as given
  SongFacts song_;
  EventList events_;
  std::vector<int> markerKeys_;
  int32_t lastTick_ = 0;
  int leadIn_ = 0;
  bool haveSong_ = false;
  // The last compile of the song.
  struct Compiled {
    PerformanceSettings settings;
    CompilerState state;
    ScheduleCollector schedule;
  };
  std::unique_ptr<Compiled> compiled_;

  // The run.
  int16_t devIndex_ = 0;
  int32_t handle_ = 0;
  bool open_ = false;
  bool playing_ = false;
  bool opening_ = false;
  std::string openError_;
  std::optional<PerformanceSettings> keyboard_;
  SectionControl section_;  // lives as long as the preview, as the dialog's does
  int16_t prevSection_ = -1;
  PlayheadMap map_;
  int32_t cutMs_ = 0;
  float msPerQuarter_ = 0;

  // For the next poll.
  uint32_t tick_ = 0;
  double measure_ = 0;
  bool ended_ = false;
  int error_ = preview::kOk;
  std::string errorText_;
};

SongPreview::SongPreview(std::unique_ptr<DialogWatch> watch)
    : SongPreview(MakeQuentaControl, std::move(watch), std::make_shared<MonotonicClock>()) {}

SongPreview::SongPreview(const ControlMaker& make, std::unique_ptr<DialogWatch> watch,
                         std::shared_ptr<PlayerClock> clock)
    : impl_(std::make_unique<Impl>(make, std::move(watch), std::move(clock))) {}

SongPreview::~SongPreview() = default;

std::vector<std::string> SongPreview::Devices() {
  return impl_->Devices();
}
int SongPreview::SetSong(std::span<const uint8_t> outputMid, int leadInMeasures,
                         std::string& error) {
  return impl_->SetSong(outputMid, leadInMeasures, error);
}
int SongPreview::LastMeasure() const {
  return impl_->LastMeasure();
}
int SongPreview::Play(const PreviewRequest& request, std::string& error) {
  return impl_->Play(request, error);
}
void SongPreview::Stop() {
  impl_->Stop();
}
PreviewStatus SongPreview::Poll() {
  return impl_->Poll();
}

}  // namespace prep
