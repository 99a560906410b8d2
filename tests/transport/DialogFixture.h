#pragma once

#include <vector>

#include "tests/fakes/OpenedDialog.h"

// An opened dialog on fakes, with helpers to put it in the "ready" state a
// successful Queue command leaves, without running one.
struct TransportDialog : OpenedDialog {
  // What a Queue command that ended with "Ready" leaves behind.
  void MakeReady(int32_t playDevNo = 0) {
    state.transport.PlayDevNo = playDevNo;
    ctl.SetDevIndex(static_cast<int16_t>(playDevNo));
    ctl.OpenDev();
    state.transport.OutDevHandle = ctl.GetDevHandle();
    for (int id : {ids::kQueue, ids::kLoad, ids::kQuit, ids::kRoland, ids::kYamaha, ids::kKorg,
                   ids::kKorgFill})
      win.enable(id, false);
    win.enable(ids::kStart, true);
    win.enable(ids::kStop, true);
    win.setFocus(ids::kStart);
    win.setText(ids::kStatus, "Ready");
    ctl.calls.clear();
  }

  void UseYamaha() { clickRadio(ids::kYamaha); }
  void SetClick(bool on) {
    if (win.isChecked(ids::kClick) != on) win.userClickCheck(ids::kClick);
    dlg.OnCommand(ids::kClick);
  }
};

// The enabled state of the buttons the transport changes, for comparing
// against a row of the state table.
struct Buttons {
  bool load, queue, start, stop, quit, brands;
  bool operator==(const Buttons&) const = default;
};

inline Buttons ButtonsOf(const FakeDialogWindow& w) {
  const bool brands = w.isEnabled(ids::kRoland) && w.isEnabled(ids::kYamaha) &&
                      w.isEnabled(ids::kKorg) && w.isEnabled(ids::kKorgFill);
  const bool anyBrand = w.isEnabled(ids::kRoland) || w.isEnabled(ids::kYamaha) ||
                        w.isEnabled(ids::kKorg) || w.isEnabled(ids::kKorgFill);
  EXPECT_EQ(brands, anyBrand) << "brand radios and Korg Fill change together";
  return {w.isEnabled(ids::kLoad), w.isEnabled(ids::kQueue), w.isEnabled(ids::kStart),
          w.isEnabled(ids::kStop), w.isEnabled(ids::kQuit),  brands};
}

inline std::ostream& operator<<(std::ostream& os, const Buttons& b) {
  return os << "load=" << b.load << " queue=" << b.queue << " start=" << b.start
            << " stop=" << b.stop << " quit=" << b.quit << " brands=" << b.brands;
}

inline constexpr Buttons kReady{false, false, true, true, false, false};
inline constexpr Buttons kRunning{false, false, false, true, false, false};
inline constexpr Buttons kStopped{true, true, false, false, true, true};
