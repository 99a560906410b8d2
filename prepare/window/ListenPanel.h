#pragma once

#include <QGroupBox>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

#include "prepare/window/ListenEngine.h"

class QComboBox;
class QLabel;
class QPushButton;

// Listen: the MIDI output (the devices Volbren lists), what to send (the
// song alone, or as Volbren plays it to a Roland, Yamaha or Korg keyboard),
// Play from the timeline's cursor, Stop, and where the music is now. The
// window prepares the song's bytes and hands them over; the panel polls the
// engine for the playhead while it plays.
class ListenPanel : public QGroupBox {
  Q_OBJECT

 public:
  explicit ListenPanel(QWidget* parent = nullptr);
  ~ListenPanel() override;

  // The engine to play through; null leaves Listen unavailable.
  void setEngine(std::unique_ptr<ListenEngine> engine);
  ListenEngine* engine() const { return engine_.get(); }
  // The measure Play starts at, shown on its button.
  void setStartMeasure(int measure);
  int startMeasure() const { return start_; }
  // Whether there is a song that can be played.
  void setSongReady(bool ready);
  // Plays the prepared bytes from the start measure; false with the reason
  // shown when the engine refuses.
  bool play(const std::vector<uint8_t>& outputMid, int leadInMeasures);
  bool playing() const { return playing_; }
  // Lists the outputs again.
  void refreshDevices();

 public slots:
  void stop();

 signals:
  // The performer pressed Play: the window prepares the bytes and calls play().
  void playRequested(int measure);
  // Where the music is now, as a measure position; below 0 when stopped.
  void playheadMoved(double measure);
  // A line for the window's status.
  void said(const QString& text);

 private:
  void poll();
  void setPlaying(bool on);

  std::unique_ptr<ListenEngine> engine_;
  QComboBox* device_;
  QComboBox* sendAs_;
  QPushButton* refresh_;
  QPushButton* play_;
  QPushButton* stop_;
  QLabel* where_;
  QTimer timer_;
  int start_ = 1;
  bool ready_ = false;
  bool playing_ = false;
};
