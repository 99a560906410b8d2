#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "compile/PerformanceSettings.h"
#include "quenta/DialogWatch.h"

class PlayerClock;
class QuentaControl;

namespace prep {

// Return codes of the preview's calls and of a failure it reports; each comes
// with a one-line text for the window to show.
namespace preview {
inline constexpr int kOk = 0;
inline constexpr int kNoSong = 1;        // no song given yet, or its bytes do not load
inline constexpr int kBadMeasure = 2;    // the start lies outside the song
inline constexpr int kRefused = 3;       // the Queue command refuses the song (its status text)
inline constexpr int kNoDevice = 4;      // no such row in the last device listing
inline constexpr int kDeviceFailed = 5;  // the device did not open, or failed while playing
}  // namespace preview

// Where to play from, to which device, and what to send.
struct PreviewRequest {
  // The measure to start at, as the plan counts them: 1 is measure 1 of the
  // plan; 0 and below are the lead-in measures written before it (a pickup).
  int measure = 1;
  // A row of the last Devices() listing.
  int device = 0;
  // Absent: the song alone, for any synthesiser: its notes, controllers,
  // program changes and pitch bends from the measure on; no MIDI clock, no
  // start or stop, no section changes.
  // Present: the song as Volbren plays it to that keyboard (family, intro,
  // ending, intro rule, Korg Fill, Fx): the MIDI clock too, the keyboard's
  // set-up, the section in force at the measure and the MIDI start sent
  // first when the style is already running there, and every section change
  // after it where its marker stands (Yamaha: the section-control messages).
  std::optional<PerformanceSettings> keyboard;
};

// What the window's timer reads, about 30 times a second.
struct PreviewStatus {
  bool playing = false;
  // Where the music now sounding stands: a tick of the prepared file, and the
  // same as a measure position as the plan counts them (5.5: halfway through
  // measure 5; below 1 in the lead-in). Kept at the last position after play
  // ends.
  uint32_t tick = 0;
  double measure = 0;
  // Set on one poll only: the song played to its end (silenced, device
  // closed).
  bool ended = false;
  // Set on one poll only: a failure while opening or playing (a device that
  // fails, a server gone), preview::kDeviceFailed, with the device's text.
  // Play has stopped; the preview is ready for the next Play.
  int error = preview::kOk;
  std::string errorText;
};

// Listen: plays a prepared song (the bytes written as Output.mid, with their
// markers) from any measure through Volbren's own path: the "Load
// Output.mid" reader, the Queue command's compiler, the scheduling control
// with its real-time player and MIDI devices. Nothing is played by a second
// engine: the preview compiles the whole song as Queue does, then keeps what
// is due from the chosen measure on, moved so that the measure starts at
// once, after the state in force there (programs, the four controllers the
// reader keeps, pitch bend, the tempo, and with a keyboard the section).
//
// Notes begun before the measure are not sounded (nor their note offs sent).
//
// Every call is made on the window's thread, and so are the control's
// events: they reach that thread through the DialogWatch given at
// construction, as they reach the dialog. No call waits for a MIDI system
// longer than the devices allow (100 ms).
class SongPreview {
 public:
  // The preview the window runs with: Volbren's scheduling control over every
  // output device of this machine (ALSA, JACK, the monitor last). `watch`
  // calls back on the window's thread when the control's descriptor is
  // readable: a Qt program implements it with a QSocketNotifier, as the
  // dialog's MakeQtPoster() does. Made on the window's thread.
  explicit SongPreview(std::unique_ptr<DialogWatch> watch);
  // Makes the control over the watch it is handed (which passes the events
  // on to `watch`).
  using ControlMaker = std::function<std::unique_ptr<QuentaControl>(std::unique_ptr<DialogWatch>)>;
  // Over a control of the caller's and the clock its player runs on (tests).
  SongPreview(const ControlMaker& make, std::unique_ptr<DialogWatch> watch,
              std::shared_ptr<PlayerClock> clock);
  // Stops as Stop does.
  ~SongPreview();
  SongPreview(const SongPreview&) = delete;
  SongPreview& operator=(const SongPreview&) = delete;

  // A fresh listing of the MIDI outputs, named as Volbren's device list
  // names them; the rows are what PreviewRequest::device picks.
  std::vector<std::string> Devices();

  // The song to play: the bytes of a prepared Output.mid, read as "Load
  // Output.mid" reads them, and the number of lead-in measures written before
  // its measure 1 (the prepare's report says how many). Stops a preview that
  // is playing. The same bytes again keep what was read and compiled, so
  // the window may hand the song over before every Play. Returns 0;
  // preview::kNoSong with Load's status text; or preview::kRefused with the
  // Queue command's text for a song it cannot time.
  int SetSong(std::span<const uint8_t> outputMid, int leadInMeasures, std::string& error);
  // The last measure that holds an event, as the plan counts (0 without a song).
  int LastMeasure() const;

  // Compiles the song for the request, stops what plays (as Stop does), then
  // opens the device and plays from the request's measure. Returns 0 when it
  // plays. A request or a song that cannot play returns its preview:: code
  // and text before anything is stopped or sent; a device that does not open
  // returns preview::kDeviceFailed with the device's text (what played before
  // has been stopped).
  int Play(const PreviewRequest& request, std::string& error);

  // As Volbren's Stop: ends the run, sends MIDI stop and All Notes Off on all
  // 16 channels at once, and closes the device. Does nothing when idle.
  void Stop();

  // The playhead, and whether play ended or failed since the last poll.
  PreviewStatus Poll();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace prep
