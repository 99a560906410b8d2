/*
 * Checks the Qt window built from the dialog template and how it takes input. Each control must
 * sit where its dialog units put it for the window's font, in template order, with the template's
 * name, caption, visibility and enabled state. Later controls lie on top. The window must be fixed
 * in size. Radio buttons are each a group of their own and leave exclusivity to the dialog. On
 * screen, every click, Escape and close goes to the command handler, and the handler's return for
 * Quit decides whether the window closes. The Fx field filters keys and its text limit binds
 * typing only. Timers tick until they are killed.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTest>
#include <cmath>
#include <vector>

#include "platform/qt/DialogWidget.h"
#include "platform/qt/QtDialogWindow.h"
#include "ui/ControlIds.h"
#include "ui/DialogTemplate.h"

namespace {

// Dialog units to pixels worked out here in floating point: a quarter of
// the average character width, an eighth of the character height.
QRect Expected(const BaseUnits& u, const ControlDef& c) {
  // Adding 0.5 and taking the floor rounds halves up, so for the template's non-negative values it
  // agrees with MulDiv. A y of 83 with a base of 15 gives 155.625, hence 156.
  auto px = [](int v, int base, int div) {
    return static_cast<int>(std::floor(v * static_cast<double>(base) / div + 0.5));
  };
  return {px(c.x, u.x, 4), px(c.y, u.y, 8), px(c.w, u.x, 4), px(c.h, u.y, 8)};
}

// Buttons, labels and line edits give their text; any other widget compares as an empty caption.
QString Caption(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  return {};
}

TEST(QtDialogWindowLayout, HasEveryControlOfTheTemplateWhereItBelongs) {
  QtDialogWindow win;
  const DialogDef& def = MainDialogTemplate();
  const BaseUnits u = BaseUnitsOf(win.widget().font());
  ASSERT_GT(u.x, 0);
  ASSERT_GT(u.y, 0);

  EXPECT_EQ(win.widget().windowTitle(), "Quenta Player V110++");
  // The size uses lround on the template's width and height, and min and max sizes are both
  // checked, so the window cannot be resized.
  const QSize size(static_cast<int>(std::lround(def.width * u.x / 4.0)),
                   static_cast<int>(std::lround(def.height * u.y / 8.0)));
  EXPECT_EQ(win.widget().minimumSize(), size);
  EXPECT_EQ(win.widget().maximumSize(), size);
  const Qt::WindowFlags flags = win.widget().windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(win.widget().windowIcon().isNull());

  ASSERT_EQ(win.controls().size(), def.controls.size());
  win.widget().show();
  int visible = 0;
  // controls() is in template order, so index i pairs each widget with its definition. Static
  // controls share one id and so cannot be looked up by it.
  for (std::size_t i = 0; i < def.controls.size(); ++i) {
    const ControlDef& c = def.controls[i];
    QWidget* w = win.controls()[i];
    SCOPED_TRACE(std::string(c.accessibleName));
    EXPECT_EQ(w->geometry(), Expected(u, c));
    EXPECT_EQ(w->accessibleName(),
              QString::fromUtf8(c.accessibleName.data(),
                                static_cast<qsizetype>(c.accessibleName.size())));
    EXPECT_EQ(Caption(w).toStdString(), std::string(c.caption));
    EXPECT_EQ(w->isVisible(), c.visible());
    EXPECT_EQ(w->isEnabled(), !c.disabled());
    if (w->isVisible()) ++visible;
    if (c.id != ids::kStatic) {
      EXPECT_EQ(win.control(c.id), w);
    }
  }
  EXPECT_EQ(visible, 33);

  // Later controls lie on top: the scheduler's area covers the right end of
  // the status field, and draws nothing over it.
  const QObjectList& stack = win.widget().children();
  QWidget* scheduler = win.control(ids::kScheduler);
  EXPECT_GT(stack.indexOf(scheduler), stack.indexOf(win.control(ids::kStatus)));
  QImage drawn(scheduler->size(), QImage::Format_ARGB32);
  drawn.fill(Qt::transparent);
  scheduler->render(&drawn);
  int painted = 0;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) painted += qAlpha(drawn.pixel(x, y)) != 0;
  EXPECT_EQ(painted, 0);
}

TEST(QtDialogWindowLayout, NamesCaptionlessAndNumberedControlsForScreenReaders) {
  QtDialogWindow win;
  const std::vector<std::pair<int, const char*>> names = {
      {ids::kIntro1, "Intro 1"},
      {ids::kIntro4, "Intro 4"},
      {ids::kEnding1, "Ending 1"},
      {ids::kEnding4, "Ending 4"},
      {ids::kStatus, "Status"},
      {ids::kEvents, "Events"},
      {ids::kDevices, "Devices"},
      {ids::kIntroOn, "Intro on"},
      {ids::kScheduler, "Scheduler"},
      {ids::kFx, "Fx"},
      {ids::kCancel, "Cancel"},
      {ids::kY, "Y"},
      {ids::kMsPerTick, "Milliseconds per tick"},
  };
  for (const auto& [id, name] : names) EXPECT_EQ(win.control(id)->accessibleName(), name) << id;
  // Intro 1 shows only "1" as its text, so the screen reader name is what says which button it is.
  EXPECT_EQ(win.text(ids::kIntro1), "1");
}

TEST(QtDialogWindowLayout, RadioButtonsAreEachAGroupOfTheirOwnAndSaySo) {
  QtDialogWindow win;
  for (int id : {ids::kIntro1, ids::kEnding2, ids::kRoland, ids::kYamaha, ids::kKorg}) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(win.control(id));
    ASSERT_NE(a, nullptr) << id;
    EXPECT_EQ(a->role(), QAccessible::RadioButton) << id;
    EXPECT_TRUE(a->state().checkable) << id;
  }
  for (int id : {ids::kClick, ids::kKorgFill, ids::kIntroOn})
    EXPECT_EQ(QAccessible::queryAccessibleInterface(win.control(id))->role(), QAccessible::CheckBox)
        << id;
  // Checking one leaves its row alone; the program can uncheck a checked one.
  win.setCheck(ids::kIntro1, true);
  win.setCheck(ids::kIntro2, true);
  EXPECT_TRUE(win.isChecked(ids::kIntro1));
  win.setCheck(ids::kIntro2, false);
  EXPECT_FALSE(win.isChecked(ids::kIntro2));
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(win.control(ids::kIntro1))->state().checked);
  // These buttons lay out right to left, which puts the text on the left and the indicator on the
  // right.
  for (int id : {ids::kKorg, ids::kClick, ids::kKorgFill})
    EXPECT_EQ(win.control(id)->layoutDirection(), Qt::RightToLeft) << id;
  EXPECT_EQ(win.control(ids::kIntro1)->layoutDirection(), Qt::LeftToRight);
}

// The window on screen, with every click reported.
struct ShownWindow : ::testing::Test {
  QtDialogWindow win;
  std::vector<int> commands;
  bool quitAllowed = true;

  void SetUp() override {
    // Returns true only for Quit while quitAllowed is set; that return decides whether the window
    // closes.
    win.setCommandHandler([this](int id) {
      commands.push_back(id);
      return id == ids::kQuit && quitAllowed;
    });
    win.widget().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win.widget()));
  }
  void clickButton(int id) {
    QWidget* w = win.control(id);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }
  // Where the check mark or dot is, on either side of the text.
  void clickIndicator(int id) {
    auto* b = qobject_cast<QAbstractButton*>(win.control(id));
    QStyleOptionButton opt;
    opt.initFrom(b);
    const bool radio = b->inherits("QRadioButton");
    const QRect r = b->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &opt, b);
    QTest::mouseClick(b, Qt::LeftButton, {}, r.center());
  }
};

// Only digits are taken, up to the limit of one: "a7b9" keeps 7 because the 9 arrives when the
// field is full, "-3" keeps 3, and "42" keeps 4.
TEST_F(ShownWindow, FxTakesOneDigitAndNothingElseFromTheKeyboard) {
  QLineEdit* fx = qobject_cast<QLineEdit*>(win.control(ids::kFx));
  win.setLimitText(ids::kFx, 1);
  win.setText(ids::kFx, "0");
  struct Case {
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {{"7", "7"}, {"a7b9", "7"}, {"-3", "3"}, {"x y.", ""}, {"42", "4"}};
  for (const Case& k : cases) {
    fx->clear();
    QTest::keyClicks(fx, k.typed);
    EXPECT_EQ(win.text(ids::kFx), k.shown) << k.typed;
  }
  // A full field takes nothing more.
  win.setText(ids::kFx, "0");
  // Moves the cursor to the end without a selection, so the typed 9 cannot replace selected text.
  fx->end(false);
  QTest::keyClicks(fx, "9");
  EXPECT_EQ(win.text(ids::kFx), "0");
  // Deleting and typing again works.
  QTest::keyClick(fx, Qt::Key_Backspace);
  QTest::keyClicks(fx, "9");
  EXPECT_EQ(win.text(ids::kFx), "9");
}

// A 51-character limit must not cut a longer text that the program sets.
TEST_F(ShownWindow, TextLimitsBindTypingOnlyNotWhatTheProgramShows) {
  win.setLimitText(ids::kStatus, 51);
  const std::string summary = "123456 items loaded, SoNoteDen=4(0), MesuLen=1920 and more text";
  ASSERT_GT(summary.size(), 51u);
  win.setText(ids::kStatus, summary);
  EXPECT_EQ(win.text(ids::kStatus), summary);
}

// Each of Escape and close() is reported as Cancel and leaves the window shown; close() returns
// false.
TEST_F(ShownWindow, EscapeAndTheCloseBoxLeaveTheWindowOpen) {
  QTest::keyClick(&win.widget(), Qt::Key_Escape);
  EXPECT_TRUE(win.widget().isVisible());
  EXPECT_FALSE(win.widget().close());
  EXPECT_TRUE(win.widget().isVisible());
  EXPECT_EQ(commands, (std::vector<int>{ids::kCancel, ids::kCancel}));
}

TEST_F(ShownWindow, QuitClosesTheWindowWhenTheDialogEnds) {
  quitAllowed = false;
  clickButton(ids::kQuit);
  EXPECT_TRUE(win.widget().isVisible());

  quitAllowed = true;
  QSignalSpy finished(&win.widget(), &QDialog::finished);
  // Now that the handler allows it, the dialog must finish once, as Accepted, and hide.
  clickButton(ids::kQuit);
  EXPECT_FALSE(win.widget().isVisible());
  ASSERT_EQ(finished.count(), 1);
  EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Accepted);
  EXPECT_EQ(commands, (std::vector<int>{ids::kQuit, ids::kQuit}));
}

TEST_F(ShownWindow, DisabledQuitDoesNothing) {
  win.enable(ids::kQuit, false);
  clickButton(ids::kQuit);
  EXPECT_TRUE(commands.empty());
  EXPECT_TRUE(win.widget().isVisible());
}

// No button is the default, so Enter in the Fx field clicks nothing; Enter on the focused Load
// button sends Load alone.
TEST_F(ShownWindow, EnterClicksOnlyTheFocusedButton) {
  // In the "Fx" field Enter must not reach "Quit" or any other button.
  win.setFocus(ids::kFx);
  QTest::keyClick(win.control(ids::kFx), Qt::Key_Return);
  EXPECT_TRUE(commands.empty());
  EXPECT_TRUE(win.widget().isVisible());
  for (QPushButton* b : win.widget().findChildren<QPushButton*>()) EXPECT_FALSE(b->isDefault());

  win.setFocus(ids::kLoad);
  QTest::keyClick(win.control(ids::kLoad), Qt::Key_Return);
  EXPECT_EQ(commands, std::vector<int>{ids::kLoad});
}

TEST_F(ShownWindow, ClicksToggleFirstThenReportTheCommand) {
  bool checkedWhenReported = false;
  // Records whether the button was already toggled when its command arrived.
  win.setCommandHandler([&](int id) {
    commands.push_back(id);
    checkedWhenReported = win.isChecked(id);
    return false;
  });
  clickIndicator(ids::kClick);
  EXPECT_TRUE(checkedWhenReported);
  clickIndicator(ids::kClick);
  EXPECT_FALSE(checkedWhenReported);

  // A radio button stays checked when clicked again and leaves its row to
  // the dialog.
  win.setCheck(ids::kIntro2, true);
  clickIndicator(ids::kIntro2);
  EXPECT_TRUE(win.isChecked(ids::kIntro2));
  // Checking Intro 3 leaves Intro 2 checked, because the window leaves the row to the dialog.
  clickIndicator(ids::kIntro3);
  EXPECT_TRUE(win.isChecked(ids::kIntro3));
  EXPECT_TRUE(win.isChecked(ids::kIntro2));
  clickIndicator(ids::kKorg);  // text on the left, indicator on the right
  EXPECT_TRUE(win.isChecked(ids::kKorg));
  EXPECT_EQ(commands,
            (std::vector<int>{ids::kClick, ids::kClick, ids::kIntro2, ids::kIntro3, ids::kKorg}));

  // Disabled check boxes send nothing.
  clickIndicator(ids::kSFill);
  EXPECT_FALSE(win.isChecked(ids::kSFill));
  EXPECT_EQ(commands.size(), 5u);
}

TEST_F(ShownWindow, TimerOneTicksUntilKilled) {
  std::vector<int> ticks;
  win.setTimerHandler([&](int timerId) { ticks.push_back(timerId); });
  // Repeats every 10 ms until killed. After the kill, 50 ms must pass with no new ticks, and each
  // tick carries its timer's id.
  win.startTimer(ids::kTimerCountIn, 10);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.size() >= 2; }, 5000));
  win.killTimer(ids::kTimerCountIn);
  const std::size_t seen = ticks.size();
  QTest::qWait(50);
  EXPECT_EQ(ticks.size(), seen);
  EXPECT_EQ(ticks.front(), ids::kTimerCountIn);
}

}  // namespace
