/*
 * Works out a performance's expected messages by driving the real dialog over fakes. It runs init,
 * the brand radio, Load, the device choice and Queue, then takes Queue's immediate sends as set-up
 * and runs Start with six count-in timer calls. It then walks the queued schedule in time order,
 * firing each tag to collect the section messages it sends, and ends by firing the play end to
 * collect Stop's messages.
 */
#include "tests/e2e/LoadExpected.h"

#include <algorithm>

#include "quenta/MidiBytes.h"
#include "tests/fakes/FakeDialogWindow.h"
#include "tests/fakes/RecordingOutputs.h"
#include "tests/fakes/RecordingQuenta.h"
#include "ui/CVolbrenDlg.h"
#include "ui/ControlIds.h"

namespace {

std::vector<uint8_t> Wire(const RecordingQuenta::Msg& m) {
  uint8_t out[3];
  // The count the encoder returns sets the vector's length. The schedule walk skips messages whose
  // encoding is empty, such as tag carriers.
  const std::size_t n = midibytes::EncodeShort(m.status, m.data1, m.data2, out);
  return {out, out + n};
}

}  // namespace

std::vector<ExpectedMsg> ExpectedPerformance(const std::string& songPath, const std::string& brand,
                                             std::string& error) {
  using Kind = ExpectedMsg::Kind;
  FakeDialogWindow win;
  RecordingQuenta ctl;
  ProgramState state;
  RecordingLongOut longOut;
  RecordingClicker clicker;
  CVolbrenDlg dlg{DialogContext{win, ctl, state, longOut, clicker, songPath}};
  dlg.OnInitDialog();

  const int brandId = brand == "roland" ? ids::kRoland
                      : brand == "korg" ? ids::kKorg
                                        : ids::kYamaha;
  // The radio is clicked and its command is then sent, as the dialog would get them from a user.
  win.userClickRadio(brandId);
  dlg.OnCommand(brandId);
  dlg.OnCommand(ids::kLoad);
  win.listSetCurSel(ids::kDevices, 0);
  dlg.OnCommand(ids::kQueue);
  if (win.text(ids::kStatus) != "Ready") {
    error = "Load and Queue: " + win.text(ids::kStatus);
    return {};
  }
  std::vector<ExpectedMsg> out;
  for (const auto& m : ctl.sent) out.push_back({Kind::kSetUp, 0, Wire(m)});
  dlg.OnCommand(ids::kStart);
  for (int tick = 0; tick < 6; ++tick) dlg.OnTimer(ids::kTimerCountIn);

  // Stop (at the end) closes the device, which empties the schedule.
  std::vector<RecordingQuenta::Msg> schedule = ctl.queued;
  // A stable sort keeps the queue order among messages that share a time.
  std::stable_sort(schedule.begin(), schedule.end(),
                   [](const auto& a, const auto& b) { return a.timeMs < b.timeMs; });
  for (const auto& m : schedule) {
    if (std::vector<uint8_t> w = Wire(m); !w.empty()) out.push_back({Kind::kSchedule, m.timeMs, w});
    if (m.tag == 0) continue;
    const std::size_t before = longOut.sent.size();
    // Whatever the tag handler adds to the long-message output from here on belongs to this tag.
    ctl.FireTag(m.tag);
    for (std::size_t i = before; i < longOut.sent.size(); ++i)
      out.push_back({Kind::kSection, m.timeMs, longOut.sent[i]});
  }
  const std::size_t stopFrom = ctl.sent.size();
  ctl.FirePlayEnd();
  // Stop's messages are given the last scheduled time, or 0 when nothing was scheduled.
  const int32_t end = schedule.empty() ? 0 : schedule.back().timeMs;
  for (std::size_t i = stopFrom; i < ctl.sent.size(); ++i)
    out.push_back({Kind::kStop, end, Wire(ctl.sent[i])});
  return out;
}
