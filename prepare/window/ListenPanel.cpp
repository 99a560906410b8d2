/*
 * Builds the Listen row and drives a ListenEngine from it. Pressing Play only emits playRequested
 * with the start measure; the window then hands the prepared bytes to play(), which sets the song,
 * reads the chosen output and send mode, and starts playback. setPlaying keeps the enabled
 * controls and the poll timer in step with playing_, and poll ends playing on an error, at the
 * song's end, or when the engine reports it has stopped.
 */
#include "prepare/window/ListenPanel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <cmath>

namespace {

// What "Send" offers: the song alone, or as played to a keyboard family.
struct SendAs {
  const char* text;
  // Stored as each item's data; play() turns -1 into no PerformanceSettings, and any other value
  // is cast back to Brand.
  int brand;  // -1: the song alone
};
constexpr SendAs kSendAs[] = {
    {QT_TRANSLATE_NOOP("ListenPanel", "the song alone"), -1},
    {QT_TRANSLATE_NOOP("ListenPanel", "Roland keyboard: with clock and sections"),
     static_cast<int>(Brand::Roland)},
    {QT_TRANSLATE_NOOP("ListenPanel", "Yamaha keyboard: with clock and sections"),
     static_cast<int>(Brand::Yamaha)},
    {QT_TRANSLATE_NOOP("ListenPanel", "Korg keyboard: with clock and sections"),
     static_cast<int>(Brand::Korg)},
};

// The poll rate of the playhead: about 30 a second.
constexpr int kPollMs = 33;

}  // namespace

ListenPanel::ListenPanel(QWidget* parent) : QGroupBox(tr("Listen"), parent) {
  setAccessibleName(tr("Listen"));
  device_ = new QComboBox(this);
  device_->setAccessibleName(tr("MIDI output"));
  device_->setMinimumContentsLength(18);
  device_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  refresh_ = new QPushButton(tr("&Refresh"), this);
  refresh_->setAccessibleName(tr("List the MIDI outputs again"));
  sendAs_ = new QComboBox(this);
  sendAs_->setAccessibleName(tr("Send"));
  // The brand goes in as item data, so play() reads it from the current item rather than from the
  // shown text.
  for (const SendAs& s : kSendAs) sendAs_->addItem(tr(s.text), s.brand);
  play_ = new QPushButton(this);
  play_->setAccessibleName(tr("Play"));
  stop_ = new QPushButton(tr("S&top"), this);
  stop_->setAccessibleName(tr("Stop"));
  where_ = new QLabel(this);
  where_->setAccessibleName(tr("Playing at"));
  // Wide enough for the longest label poll() writes, so the label keeps one width while the
  // measure changes.
  where_->setMinimumWidth(where_->fontMetrics().horizontalAdvance(tr("measure 0000.0")));

  auto* outLabel = new QLabel(tr("&Output:"), this);
  outLabel->setBuddy(device_);
  auto* sendLabel = new QLabel(tr("Se&nd:"), this);
  sendLabel->setBuddy(sendAs_);
  auto* row = new QHBoxLayout(this);
  row->addWidget(outLabel);
  row->addWidget(device_, 2);
  row->addWidget(refresh_);
  row->addWidget(sendLabel);
  row->addWidget(sendAs_, 1);
  row->addWidget(play_);
  row->addWidget(stop_);
  row->addWidget(where_);

  connect(refresh_, &QPushButton::clicked, this, &ListenPanel::refreshDevices);
  connect(play_, &QPushButton::clicked, this, [this] { emit playRequested(start_); });
  connect(stop_, &QPushButton::clicked, this, &ListenPanel::stop);
  timer_.setInterval(kPollMs);
  connect(&timer_, &QTimer::timeout, this, &ListenPanel::poll);
  // setPlaying(false) leaves Play disabled until setSongReady(true) and keeps the timer stopped.
  setStartMeasure(1);
  setPlaying(false);
}

ListenPanel::~ListenPanel() {
  if (engine_) engine_->Stop();
}

void ListenPanel::setEngine(std::unique_ptr<ListenEngine> engine) {
  // The old engine is silenced before the unique_ptr destroys it.
  if (engine_) engine_->Stop();
  engine_ = std::move(engine);
  refreshDevices();
  setPlaying(false);
}

void ListenPanel::refreshDevices() {
  // The choice is remembered by name; after the list is rebuilt it is chosen again if still
  // listed, otherwise the combo keeps its first entry.
  const QString was = device_->currentText();
  device_->clear();
  if (!engine_) {
    device_->addItem(tr("(Listen is not available)"));
    return;
  }
  for (const std::string& d : engine_->Devices()) device_->addItem(QString::fromStdString(d));
  const int again = device_->findText(was);
  if (again >= 0) device_->setCurrentIndex(again);
}

void ListenPanel::setStartMeasure(int measure) {
  start_ = measure;
  play_->setText(tr("&Play from measure %1").arg(measure));
}

void ListenPanel::setSongReady(bool ready) {
  ready_ = ready;
  // Losing the song while playing stops the engine; the call to setPlaying then refreshes Play's
  // enabled state for the new ready_.
  if (!ready && playing_) stop();
  setPlaying(playing_);
}

bool ListenPanel::play(const std::vector<uint8_t>& outputMid, int leadInMeasures) {
  if (!engine_) return false;
  std::string error;
  if (engine_->SetSong(outputMid, leadInMeasures, error) != 0) {
    emit said(QString::fromStdString(error));
    return false;
  }
  std::optional<PerformanceSettings> keyboard;
  // The send mode is read at the moment of playing; a brand of 0 or more means a default
  // PerformanceSettings with only the brand set.
  if (const int brand = sendAs_->currentData().toInt(); brand >= 0) {
    keyboard = PerformanceSettings{};
    keyboard->brand = static_cast<Brand>(brand);
  }
  // The device is passed as its position in the combo, which follows the order Devices() gave at
  // the last refresh.
  if (engine_->Play(start_, device_->currentIndex(), keyboard, error) != 0) {
    emit said(QString::fromStdString(error));
    return false;
  }
  emit said(tr("Playing from measure %1 to %2").arg(start_).arg(device_->currentText()));
  setPlaying(true);
  return true;
}

void ListenPanel::stop() {
  if (engine_) engine_->Stop();
  if (playing_) emit said(tr("Stopped"));
  setPlaying(false);
}

void ListenPanel::poll() {
  if (!engine_) return;
  const ListenEngine::Status s = engine_->Poll();
  if (s.error != 0) {
    emit said(QString::fromStdString(s.errorText));
    setPlaying(false);
    return;
  }
  if (s.ended || !s.playing) {
    if (s.ended) emit said(tr("Played to the end"));
    setPlaying(false);
    return;
  }
  // Rounded down to one decimal so the label never shows a measure not yet reached: 5.96 becomes
  // floor(59.6) / 10 = 5.9, not 6.0.
  where_->setText(tr("measure %1").arg(std::floor(s.measure * 10) / 10, 0, 'f', 1));
  emit playheadMoved(s.measure);
}

void ListenPanel::setPlaying(bool on) {
  playing_ = on;
  const bool usable = engine_ != nullptr;
  play_->setEnabled(usable && ready_);
  stop_->setEnabled(usable);  // Stop is always there to silence the output
  // Output, Refresh and Send are locked while playing, so they can change only between plays.
  device_->setEnabled(usable && !on);
  refresh_->setEnabled(usable && !on);
  sendAs_->setEnabled(usable && !on);
  if (on) {
    timer_.start();
  } else {
    timer_.stop();
    where_->clear();
    // A negative playhead tells the window to hide it.
    emit playheadMoved(-1);
  }
}
