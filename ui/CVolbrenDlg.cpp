/*
 * Runs the main dialog, which is the scheduling control's event sink from construction to
 * destruction. Button commands go through the kRoutes table to member handlers. Timer ticks,
 * played tags, play-end and errors go to the transport and tag functions, all sharing one
 * DialogContext. Brand, intro and ending choices are stored in the settings state and copied onto
 * their radio buttons by hand.
 */
#include "ui/CVolbrenDlg.h"

#include <array>

#include "ui/ControlIds.h"
#include "ui/commands/LoadCommand.h"
#include "ui/commands/QueueCommand.h"
#include "ui/commands/StartStop.h"
#include "ui/commands/TagHandler.h"

namespace {
// Ids in number order, so index i is intro or ending number i + 1.
constexpr std::array<int, 4> kIntroIds{ids::kIntro1, ids::kIntro2, ids::kIntro3, ids::kIntro4};
constexpr std::array<int, 4> kEndingIds{ids::kEnding1, ids::kEnding2, ids::kEnding3, ids::kEnding4};
}  // namespace

// Button commands and where they go. Command 2 (Escape, the close box,
// Alt+F4, the hidden Cancel) is routed to a handler that does nothing.
const CVolbrenDlg::Route CVolbrenDlg::kRoutes[] = {
    {ids::kQueue, &CVolbrenDlg::OnQueue},     {ids::kLoad, &CVolbrenDlg::OnLoad},
    {ids::kQuit, &CVolbrenDlg::OnQuit},       {ids::kCancel, &CVolbrenDlg::OnCancel},
    {ids::kStop, &CVolbrenDlg::OnStop},       {ids::kEnding1, &CVolbrenDlg::OnEnding1},
    {ids::kEnding2, &CVolbrenDlg::OnEnding2}, {ids::kEnding3, &CVolbrenDlg::OnEnding3},
    {ids::kEnding4, &CVolbrenDlg::OnEnding4}, {ids::kIntro1, &CVolbrenDlg::OnIntro1},
    {ids::kIntro2, &CVolbrenDlg::OnIntro2},   {ids::kIntro3, &CVolbrenDlg::OnIntro3},
    {ids::kIntro4, &CVolbrenDlg::OnIntro4},   {ids::kClick, &CVolbrenDlg::OnClick},
    {ids::kStart, &CVolbrenDlg::OnStart},     {ids::kIntroOn, &CVolbrenDlg::OnIntroOn},
    {ids::kRoland, &CVolbrenDlg::OnRoland},   {ids::kYamaha, &CVolbrenDlg::OnYamaha},
    {ids::kKorg, &CVolbrenDlg::OnKorg},
};

CVolbrenDlg::CVolbrenDlg(DialogContext ctx) : ctx_(ctx) {
  // The newest dialog built on a control receives its events; the destructor sets the sink to
  // null.
  ctx_.ctl.SetEventSink(this);
}

CVolbrenDlg::~CVolbrenDlg() {
  ctx_.ctl.SetEventSink(nullptr);
}

void CVolbrenDlg::OnInitDialog() {
  DialogWindow& w = ctx_.win;
  // The events list is given a pointer to the state's events container as its source.
  w.listSetSource(ids::kEvents, &ctx_.state.events);
  CheckEnding(1);
  CheckIntro(1);
  w.setLimitText(ids::kFx, 1);
  w.setText(ids::kFx, "0");
  // Status holds at most 51 characters; count and division hold 3.
  w.setLimitText(ids::kStatus, 51);
  w.setText(ids::kStatus, "By Orlune Tessaly");
  w.setLimitText(ids::kCount, 3);
  w.setLimitText(ids::kDivision, 3);
  w.setCheck(ids::kIntroOn, true);
  // IntroOn is set directly so that it matches the box just checked.
  ctx_.state.settings.IntroOn = 1;
  CheckBrand(Brand::Korg);
}

// Runs the first route whose id matches, and an unknown id does nothing; the result is quit_, true
// once Quit has run.
bool CVolbrenDlg::OnCommand(int id) {
  for (const Route& r : kRoutes) {
    if (r.id == id) {
      (this->*r.handler)();
      break;
    }
  }
  return quit_;
}

// The timer id is ignored, so any tick advances the count-in.
void CVolbrenDlg::OnTimer(int /*timerId*/) {
  CountInTick(ctx_);
}

// The event interface passes tag by reference; the handler only reads it.
void CVolbrenDlg::OnTagPlayed(int32_t& tag) {
  HandleTagPlayed(ctx_, tag);
}
// PlayEnd takes the same path as the Stop button.
void CVolbrenDlg::OnPlayEnd() {
  StopCommand(ctx_);
}
void CVolbrenDlg::OnError(int16_t& /*code*/, std::string& /*text*/) {
  ErrorReport(ctx_);
}

void CVolbrenDlg::OnQuit() {
  quit_ = true;
}
void CVolbrenDlg::OnCancel() {}
void CVolbrenDlg::OnLoad() {
  LoadCommand(ctx_);
}
void CVolbrenDlg::OnQueue() {
  QueueCommand(ctx_);
}
void CVolbrenDlg::OnStart() {
  StartCommand(ctx_);
}
void CVolbrenDlg::OnStop() {
  StopCommand(ctx_);
}

void CVolbrenDlg::OnRoland() {
  CheckBrand(Brand::Roland);
}
void CVolbrenDlg::OnYamaha() {
  CheckBrand(Brand::Yamaha);
}
void CVolbrenDlg::OnKorg() {
  CheckBrand(Brand::Korg);
}
void CVolbrenDlg::OnIntro1() {
  CheckIntro(1);
}
void CVolbrenDlg::OnIntro2() {
  CheckIntro(2);
}
void CVolbrenDlg::OnIntro3() {
  CheckIntro(3);
}
void CVolbrenDlg::OnIntro4() {
  CheckIntro(4);
}
void CVolbrenDlg::OnEnding1() {
  CheckEnding(1);
}
void CVolbrenDlg::OnEnding2() {
  CheckEnding(2);
}
void CVolbrenDlg::OnEnding3() {
  CheckEnding(3);
}
void CVolbrenDlg::OnEnding4() {
  CheckEnding(4);
}

void CVolbrenDlg::OnIntroOn() {
  // Reads the box's state after the click instead of toggling, so the setting matches the box.
  ctx_.state.settings.IntroOn = ctx_.win.isChecked(ids::kIntroOn) ? 1 : 0;
}
void CVolbrenDlg::OnClick() {
  ctx_.state.settings.ClickOn = ctx_.win.isChecked(ids::kClick) ? 1 : 0;
}

// Every radio button is a group of its own, so each handler checks its
// button and unchecks the rest of its row itself.
void CVolbrenDlg::CheckBrand(Brand brand) {
  ctx_.state.settings.brand = brand;
  ctx_.win.setCheck(ids::kRoland, brand == Brand::Roland);
  ctx_.win.setCheck(ids::kYamaha, brand == Brand::Yamaha);
  ctx_.win.setCheck(ids::kKorg, brand == Brand::Korg);
}

void CVolbrenDlg::CheckIntro(int introNo) {
  // SelectIntro stores the number, and only the button whose index plus one equals it is checked,
  // so a number outside 1 to 4 clears all four.
  SelectIntro(ctx_.state.settings, introNo);
  for (int i = 0; i < 4; ++i) ctx_.win.setCheck(kIntroIds[i], i + 1 == introNo);
}

void CVolbrenDlg::CheckEnding(int endingNo) {
  // Same scheme as CheckIntro, for the ending row.
  SelectEnding(ctx_.state.settings, endingNo);
  for (int i = 0; i < 4; ++i) ctx_.win.setCheck(kEndingIds[i], i + 1 == endingNo);
}
