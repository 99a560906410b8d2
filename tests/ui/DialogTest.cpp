/*
 * Checks the main dialog right after it opens: its default texts, field limits, which controls are
 * enabled and checked, and the settings they stand for. It then checks how radio rows, check boxes
 * and commands change the settings and the window, and covers the static template and the icon
 * centring. The OpenedDialog fixture supplies the fake window, the dialog and its state. Radios
 * are clicked through clickRadio, while check boxes are flipped on the window first and then
 * reported with OnCommand, so the handler reads the box's new state.
 */
#include <gtest/gtest.h>

#include "tests/fakes/OpenedDialog.h"
#include "ui/ControlIds.h"
#include "ui/DialogTemplate.h"

namespace {

TEST_F(OpenedDialog, ShowsTheDefaults) {
  EXPECT_EQ(win.text(ids::kStatus), "By Orlune Tessaly");
  EXPECT_EQ(win.text(ids::kFx), "0");
  // The status field takes up to 51 characters, the same bound the Queue error test checks its
  // message against; the count and division fields take three.
  EXPECT_EQ(win.limit(ids::kFx), 1);
  EXPECT_EQ(win.limit(ids::kStatus), 51);
  EXPECT_EQ(win.limit(ids::kCount), 3);
  EXPECT_EQ(win.limit(ids::kDivision), 3);

  for (int id : {ids::kLoad, ids::kQuit, ids::kEvents, ids::kRoland, ids::kYamaha, ids::kKorg,
                 ids::kKorgFill})
    EXPECT_TRUE(win.isEnabled(id)) << id;
  // Queue and the playback and section controls start disabled; the load tests show Queue becoming
  // usable only after a load.
  for (int id : {ids::kQueue, ids::kStart, ids::kStop, ids::kSFill, ids::kNoStl, ids::kY})
    EXPECT_FALSE(win.isEnabled(id)) << id;

  for (int id : {ids::kEnding1, ids::kIntro1, ids::kIntroOn, ids::kKorg})
    EXPECT_TRUE(win.isChecked(id)) << id;
  for (int id :
       {ids::kEnding2, ids::kEnding3, ids::kEnding4, ids::kIntro2, ids::kIntro3, ids::kIntro4,
        ids::kRoland, ids::kYamaha, ids::kClick, ids::kKorgFill, ids::kSFill, ids::kNoStl})
    EXPECT_FALSE(win.isChecked(id)) << id;

  EXPECT_EQ(win.listCount(ids::kEvents), 0);
  EXPECT_EQ(win.listCount(ids::kDevices), 0);

  // These values are the codes of the first intro radio and the first ending radio, checked above,
  // with the Korg brand.
  const PerformanceSettings& s = state.settings;
  EXPECT_EQ(s.brand, Brand::Korg);
  EXPECT_EQ(s.IntroPc, 66);
  EXPECT_EQ(s.IntroKorgPc, 80);
  EXPECT_EQ(s.IntroSection, 0);
  EXPECT_EQ(s.EndingRolandPc, 74);
  EXPECT_EQ(s.EndingPc, 92);
  EXPECT_EQ(s.EndingSection, 32);
  EXPECT_EQ(s.IntroOn, 1);
  EXPECT_EQ(s.ClickOn, 0);
}

struct RowCase {
  int id;
  int16_t a, b, c;  // intro: Pc, KorgPc, Section; ending: RolandPc, Pc, Section
};

TEST_F(OpenedDialog, IntroRadiosSetTheirCodesAndClearTheRow) {
  // Intro 4 repeats intro 3's Korg code and section (82, 2); only its first code differs.
  const RowCase cases[] = {{ids::kIntro1, 66, 80, 0},
                           {ids::kIntro2, 67, 81, 1},
                           {ids::kIntro3, 64, 82, 2},
                           {ids::kIntro4, 65, 82, 2}};
  for (const RowCase& c : cases) {
    clickRadio(c.id);
    EXPECT_EQ(state.settings.IntroPc, c.a) << c.id;
    EXPECT_EQ(state.settings.IntroKorgPc, c.b) << c.id;
    EXPECT_EQ(state.settings.IntroSection, c.c) << c.id;
    // Each click must uncheck every other radio of its row, so exactly one stays checked.
    for (const RowCase& o : cases) EXPECT_EQ(win.isChecked(o.id), o.id == c.id) << o.id;
  }
}

TEST_F(OpenedDialog, EndingRadiosSetTheirCodesAndClearTheRow) {
  // Ending 4 repeats ending 3's last two values (94, 34); only the Roland code differs.
  const RowCase cases[] = {{ids::kEnding1, 74, 92, 32},
                           {ids::kEnding2, 75, 93, 33},
                           {ids::kEnding3, 72, 94, 34},
                           {ids::kEnding4, 73, 94, 34}};
  for (const RowCase& c : cases) {
    clickRadio(c.id);
    EXPECT_EQ(state.settings.EndingRolandPc, c.a) << c.id;
    EXPECT_EQ(state.settings.EndingPc, c.b) << c.id;
    EXPECT_EQ(state.settings.EndingSection, c.c) << c.id;
    for (const RowCase& o : cases) EXPECT_EQ(win.isChecked(o.id), o.id == c.id) << o.id;
  }
}

TEST_F(OpenedDialog, ClickingTheCheckedRadioAgainKeepsIt) {
  clickRadio(ids::kIntro2);
  clickRadio(ids::kIntro2);
  EXPECT_TRUE(win.isChecked(ids::kIntro2));
  EXPECT_EQ(state.settings.IntroPc, 67);
  EXPECT_EQ(state.settings.IntroSection, 1);
}

TEST_F(OpenedDialog, BrandRadiosLeaveExactlyOneChecked) {
  clickRadio(ids::kRoland);
  clickRadio(ids::kYamaha);
  EXPECT_EQ(state.settings.brand, Brand::Yamaha);
  EXPECT_TRUE(win.isChecked(ids::kYamaha));
  EXPECT_FALSE(win.isChecked(ids::kRoland));
  EXPECT_FALSE(win.isChecked(ids::kKorg));
}

TEST_F(OpenedDialog, CheckBoxesFollowTheirState) {
  // The fake window flips the box first and the command then reads its new state, so two clicks
  // bring IntroOn back to 1.
  win.userClickCheck(ids::kIntroOn);
  dlg.OnCommand(ids::kIntroOn);
  EXPECT_EQ(state.settings.IntroOn, 0);
  win.userClickCheck(ids::kIntroOn);
  dlg.OnCommand(ids::kIntroOn);
  EXPECT_EQ(state.settings.IntroOn, 1);

  win.userClickCheck(ids::kClick);
  dlg.OnCommand(ids::kClick);
  EXPECT_EQ(state.settings.ClickOn, 1);
}

TEST_F(OpenedDialog, OnlyQuitEndsTheDialog) {
  // Cancel does not close the dialog; only Quit makes OnCommand return true.
  EXPECT_FALSE(dlg.OnCommand(ids::kCancel));
  EXPECT_FALSE(dlg.OnCommand(ids::kSFill));
  EXPECT_TRUE(dlg.OnCommand(ids::kQuit));
}

TEST(DialogTemplate, HoldsTheVisibleControlsInOrder) {
  const DialogDef& d = MainDialogTemplate();
  EXPECT_EQ(d.caption, "Quenta Player V110++");
  // Three of the 36 controls are hidden, which leaves 33 visible; Quit comes first and the Korg
  // fill box last.
  EXPECT_EQ(d.controls.size(), 36u);
  int visible = 0;
  for (const ControlDef& c : d.controls) visible += c.visible() ? 1 : 0;
  EXPECT_EQ(visible, 33);
  EXPECT_EQ(d.controls.front().id, ids::kQuit);
  EXPECT_EQ(d.controls.back().id, ids::kKorgFill);
}

TEST(IconPlacement, CentresTheIconRoundingTowardZero) {
  // The expected values fit (outer − icon + 1) / 2 truncated toward zero: width 36 gives (4 + 1) /
  // 2 = 2, width 37 gives (5 + 1) / 2 = 3, and height 30 gives (−2 + 1) / 2 = 0 rather than −1.
  EXPECT_EQ(CentreIcon(36, 36, 32, 32).x, 2);
  EXPECT_EQ(CentreIcon(36, 36, 32, 32).y, 2);
  EXPECT_EQ(CentreIcon(37, 30, 32, 32).x, 3);
  EXPECT_EQ(CentreIcon(37, 30, 32, 32).y, -0);
}

}  // namespace
