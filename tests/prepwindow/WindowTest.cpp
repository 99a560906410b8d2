// The Prepare window as a performer uses it, on Qt's offscreen platform:
// plan edits through the lane with the mouse and the keyboard against the
// --sections text, refusals shown in the library's words, saving, the grid
// controls, and Listen through a recording engine.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "prepare/PrepareFile.h"
#include "prepare/window/ListenEngine.h"
#include "prepare/window/PrepareWindow.h"
#include "prepare/window/TimelineView.h"
#include "tests/prepare/StructuredSongs.h"
#include "tests/prepwindow/SongFiles.h"

namespace {

// Returns the first child of type W whose accessible name equals the name, or nullptr if none
// does. The tests find widgets by their accessible names, so renaming one on screen makes the
// lookup fail here.
template <typename W>
W* Named(QWidget& top, const QString& name) {
  for (W* w : top.findChildren<W*>())
    if (w->accessibleName() == name) return w;
  return nullptr;
}

// A window shown, on a 32-measure song with a plan typed in.
class Window : public ::testing::Test {
 protected:
  // The window has a fixed size so that bar-line x positions and lane points are the same on every
  // run. Measures 4+8+8+8+4 make the 32-measure song. An ASSERT here ends the test before its body
  // runs.
  void SetUp() override {
    song_ = dir_.Write("song.mid", MakeStructuredSong("intro:4,A:8+fill,B:8,A:8,ending:4").bytes);
    win_.resize(1100, 700);
    win_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win_));
    ASSERT_TRUE(Open(song_));
    text_ = Named<QLineEdit>(win_, "Plan as a --sections list");
    ASSERT_NE(text_, nullptr);
  }

  // open() returns before the song is loaded, so this waits while the window reports busy,
  // processing events, for up to 10 seconds. It returns false on a timeout so callers can ASSERT
  // on it.
  bool Open(const std::string& path) {
    win_.open(QString::fromStdString(path));
    return QTest::qWaitFor([this] { return !win_.busy(); }, 10000);
  }

  // selectAll makes the typed plan replace the whole field rather than add to it. Return is sent
  // after the keys to commit the plan, as a performer would.
  void Type(const QString& plan) {
    text_->setFocus();
    text_->selectAll();
    QTest::keyClicks(text_, plan);
    QTest::keyClick(text_, Qt::Key_Return);
  }

  TimelineView& view() { return *win_.timeline(); }
  QWidget* port() { return view().viewport(); }
  // A point in the viewport's coordinates: dx pixels right of the measure's bar line, at the
  // lane's vertical centre. Mouse events must therefore go to port(), not to the view itself.
  QPoint Lane(int measure, int dx = 0) {
    return {view().xOfMeasure(measure) + dx, view().laneRect().center().y()};
  }
  // The press, a move halfway, a move to the end and then the release, so the view sees the
  // pointer travel while the button is down.
  void Drag(QPoint from, QPoint to) {
    QTest::mousePress(port(), Qt::LeftButton, {}, from);
    QTest::mouseMove(port(), (from + to) / 2);
    QTest::mouseMove(port(), to);
    QTest::mouseRelease(port(), Qt::LeftButton, {}, to);
  }
  // The section menu may appear only after the click has been handled, so this waits up to 2
  // seconds for it. Items match on the text before the first tab, which leaves out any shortcut
  // shown after it. FAIL here returns only from this helper.
  void Pick(const QString& item) {
    ASSERT_TRUE(QTest::qWaitFor([this] { return view().sectionMenu() != nullptr; }, 2000));
    for (QAction* a : view().sectionMenu()->actions())
      if (a->text().section('\t', 0, 0) == item) {
        a->trigger();
        view().sectionMenu()->close();
        return;
      }
    FAIL() << "no menu item " << item.toStdString();
  }
  // Focus goes to the timeline first so that the keys reach it and not the plan text field. Each
  // QKeyCombination is split into its key and its modifiers.
  void Keys(std::initializer_list<QKeyCombination> keys) {
    view().setFocus();
    for (QKeyCombination k : keys) QTest::keyClick(&view(), k.key(), k.keyboardModifiers());
  }

  // Members are destroyed in reverse order, so the window goes before the temporary folder that
  // holds its song.
  TempFolder dir_;
  std::string song_;
  PrepareWindow win_;
  QLineEdit* text_ = nullptr;
};

// Each case starts from the same typed plan, and checks it before acting. The zoom is set to 30
// pixels a measure each time so that Lane() points fall in the same places. Both the text field
// and the plan must show the result, so a lane edit has to flow back into the text.
TEST_F(Window, LaneEditsGiveTheSectionsText) {
  struct Case {
    const char* what;
    std::function<void()> gesture;
    const char* text;
  };
  const Case cases[] = {
      {"click a bar line, pick a section",
       [&] {
         // Two pixels right of measure 9's bar line, inside A (5 to 12), so picking a section adds
         // a new start, 9:B.
         QTest::mouseClick(port(), Qt::LeftButton, {}, Lane(9, 2));
         Pick("Main B");
       },
       "1:intro,5:A,9:B,13:fill,14:B,30:ending"},
      {"click a section's start, change it",
       [&] {
         // Two pixels left of measure 13's bar line, so the click reaches the fill starting there,
         // and picking Break replaces it with 13:break.
         QTest::mouseClick(port(), Qt::LeftButton, {}, Lane(13, -2));
         Pick("Break");
       },
       "1:intro,5:A,13:break,14:B,30:ending"},
      {"delete a section from its menu",
       [&] {
         // Exactly on measure 13's start, so the menu offers that section's deletion and 13:fill
         // goes.
         QTest::mouseClick(port(), Qt::LeftButton, {}, Lane(13));
         Pick("Delete this section");
       },
       "1:intro,5:A,14:B,30:ending"},
      {"drag a start later", [&] { Drag(Lane(5, 1), Lane(7, 10)); },
       "1:intro,7:A,13:fill,14:B,30:ending"},
      {"drag a start past the next one: it stops before it", [&] { Drag(Lane(14), Lane(31, 5)); },
       "1:intro,5:A,13:fill,29:B,30:ending"},
      {"drag a start onto its own place",
       [&] {
         // A drag that ends where it began still opens the section menu, so it is closed here and
         // the plan stays unchanged.
         Drag(Lane(5), Lane(5, 3));
         view().sectionMenu()->close();
       },
       "1:intro,5:A,13:fill,14:B,30:ending"},
      {"a click inside a block moves only the cursor",
       [&] { QTest::mouseClick(port(), Qt::LeftButton, {}, Lane(10, 20)); },
       "1:intro,5:A,13:fill,14:B,30:ending"},
      {"arrows and a letter",
       [&] {
         // Home then two Rights puts the cursor on measure 3, and F adds 3:fill there.
         Keys({Qt::Key_Home, Qt::Key_Right, Qt::Key_Right, Qt::Key_F});
       },
       "1:intro,3:fill,5:A,13:fill,14:B,30:ending"},
      {"shift moves the start under the cursor",
       [&] {
         // The cursor goes to measure 5, where A starts; each Shift+Left moves that start one
         // measure earlier, 5 to 3.
         Keys({Qt::Key_Home, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right,
               Qt::SHIFT | Qt::Key_Left, Qt::SHIFT | Qt::Key_Left});
       },
       "1:intro,3:A,13:fill,14:B,30:ending"},
      {"ctrl+arrow to the next start, delete the section the cursor is in",
       [&] {
         // Ctrl+Right jumps to the next start, measure 5, and Right goes to 6, inside A, so Delete
         // removes A.
         Keys({Qt::Key_Home, Qt::CTRL | Qt::Key_Right, Qt::Key_Right, Qt::Key_Delete});
       },
       "1:intro,13:fill,14:B,30:ending"},
      {"end, a letter: the last measure",
       [&] {
         // End puts the cursor on measure 32, the song's last, and S adds 32:stop.
         Keys({Qt::Key_End, Qt::Key_S});
       },
       "1:intro,5:A,13:fill,14:B,30:ending,32:stop"},
      {"undo after an edit",
       [&] {
         // C at measure 1 changes the intro; Ctrl+Z brings back the typed plan.
         Keys({Qt::Key_Home, Qt::Key_C});
         Keys({Qt::CTRL | Qt::Key_Z});
       },
       "1:intro,5:A,13:fill,14:B,30:ending"},
  };
  for (const Case& c : cases) {
    Type("1:intro,5:A,13:fill,14:B,30:ending");
    ASSERT_EQ(win_.plan().Text(), "1:intro,5:A,13:fill,14:B,30:ending") << c.what;
    view().setPixelsPerMeasure(30);
    c.gesture();
    EXPECT_EQ(text_->text().toStdString(), c.text) << c.what;
    EXPECT_EQ(win_.plan().Text(), c.text) << c.what;
  }
}

// The packed name drops .gz, so the save folder is expected to end in the song's name without
// .mid.gz. gzip must be on the PATH for the shell command to work. The enter event is checked as
// accepted before the drop is sent, as a real drag would go.
TEST_F(Window, ASongDroppedOnTheWindowOpens) {
  // Gzip-compressed, as .mid.gz songs come.
  const std::string packed = dir_ / "dropped.mid";
  ASSERT_EQ(std::system(("gzip -c '" + song_ + "' > '" + packed + ".gz'").c_str()), 0);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(packed + ".gz"))});
  const QPoint at(50, 50);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&win_, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&win_, &drop);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !win_.busy(); }, 10000));
  EXPECT_EQ(win_.song()->path, packed + ".gz");
  EXPECT_TRUE(win_.saveFolder().endsWith("/Volbren/dropped")) << win_.saveFolder().toStdString();
}

// A valid plan first, then one that does not parse. The label and the field's accessible
// description must carry exactly what ParsePlan reports, the plan must keep the last good text,
// and a later valid plan hides the label and moves block 1 to measure 6.
TEST_F(Window, PlanTextThatDoesNotParseLeavesTheLaneAlone) {
  Type("1:intro,5:A");
  Type("1:intro,5:Z");
  auto* error = win_.findChild<QLabel*>("planError");
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->isVisible());
  std::vector<prep::PlanEntry> parsed;
  std::string expected;
  ASSERT_NE(prep::ParsePlan("1:intro,5:Z", parsed, expected), 0);
  EXPECT_EQ(error->text().toStdString(), expected);
  EXPECT_EQ(text_->accessibleDescription().toStdString(), expected);
  EXPECT_EQ(win_.plan().Text(), "1:intro,5:A");
  Type("1:intro,6:A");
  EXPECT_FALSE(error->isVisible());
  EXPECT_EQ(view().blockRect(1).left(), view().xOfMeasure(6));
}

// Each file must also fail through PrepareFile, and the window must say the same as the command
// line. For songs that open, the command line's text is the path, ": " and the first line of the
// window's message. The damaged file's message must match it whole.
TEST_F(Window, RefusalsAreShownInTheCommandLinesWords) {
  const Bytes meter44 = {0x00, 0xFF, 0x58, 0x04, 4, 2, 24, 8};
  const Bytes meter34 = {0x00, 0xFF, 0x58, 0x04, 3, 2, 24, 8};
  struct Case {
    const char* what;
    Bytes bytes;
    bool shown;  // the song opens, with the refusal over it
  };
  const Case cases[] = {
      {"no notes", Song({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}), true},
      {"drums only", Song({Quarters(16, 10, 36)}), true},
      {"a meter change", Song({Cat({meter44, Quarters(8, 1, 60), meter34, Quarters(8, 1, 62)})}),
       true},
      {"a damaged file", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}, false},
  };
  // Holds the last song that opened, since a file that cannot be read leaves the song shown
  // before.
  std::string shownPath = song_;
  for (const Case& c : cases) {
    const std::string path = dir_.Write(std::string(c.what) + ".mid", c.bytes);
    std::vector<std::string> report;
    std::string cli;
    ASSERT_NE(prep::PrepareFile(path, dir_ / "Output.mid", {}, report, cli), 0) << c.what;
    ASSERT_TRUE(Open(path)) << c.what;
    const std::string said = win_.message().toStdString();
    EXPECT_EQ(c.shown ? path + ": " + said.substr(0, said.find('\n')) : said, cli) << c.what;
    // Still usable: a song that cannot be read leaves the one shown before.
    if (c.shown) shownPath = path;
    EXPECT_EQ(win_.song()->path, shownPath) << c.what;
  }
  ASSERT_TRUE(Open(song_));
  EXPECT_EQ(win_.message(), "");
  EXPECT_EQ(win_.song()->path, song_);
}

// The first save creates Output.mid in the chosen folder. A second save with another plan asks
// first: No must leave the bytes as they were, Yes must replace them. A new window opened on the
// folder then brings back both the last plan and the folder.
TEST_F(Window, SavesAsksBeforeReplacingAndRestoresTheFolder) {
  const QString folder = QString::fromStdString(dir_ / "stage");
  Type("1:intro,5:A,29:ending");
  win_.setSaveFolder(folder);
  auto* save = Named<QAbstractButton>(win_, "Save");
  ASSERT_NE(save, nullptr);
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !win_.busy(); }, 10000));
  const std::string output = (folder + "/Output.mid").toStdString();
  ASSERT_TRUE(std::filesystem::exists(output)) << win_.statusText().toStdString();
  const auto first = FileBytes(output);

  // Saving again asks; No leaves the file, Yes replaces it.
  Type("1:intro,5:A,21:B,29:ending");
  for (auto answer : {QMessageBox::No, QMessageBox::Yes}) {
    QTest::mouseClick(save, Qt::LeftButton);
    QMessageBox* ask = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (ask = win_.findChild<QMessageBox*>()) != nullptr; }));
    ask->button(answer)->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !win_.busy(); }, 10000));
    // Handles any events still queued after the save before the file is read.
    QApplication::processEvents();
    EXPECT_EQ(FileBytes(output) == first, answer == QMessageBox::No);
  }
  PrepareWindow again;
  again.open(folder);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !again.busy(); }, 10000));
  EXPECT_EQ(again.plan().Text(), "1:intro,5:A,21:B,29:ending");
  EXPECT_EQ(again.saveFolder(), folder);
}

// At 1920 ticks a measure, a pickup of four beats puts measure 1 at tick 1920, so the starts at 5
// and 13 become 4 and 12. One Ctrl+Z must restore the plan, the pickup and the bar lines together.
TEST_F(Window, APickupMovesThePlanWithTheBarLinesAndUndoesAsOneStep) {
  Type("1:intro,5:A,13:fill");
  auto* pickup = Named<QDoubleSpinBox>(win_, "Pickup in beats");
  ASSERT_NE(pickup, nullptr);
  // Four beats: measure 1 begins where measure 2 did; each start follows its bar line.
  pickup->setValue(4);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !win_.busy(); }, 10000));
  EXPECT_EQ(win_.plan().Text(), "1:intro,4:A,12:fill");
  EXPECT_EQ(win_.plan().grid().pickupBeats, 4);
  EXPECT_EQ(view().xOfMeasure(1), static_cast<int>(std::lround(view().xOfTick(1920))));
  Keys({Qt::CTRL | Qt::Key_Z});
  EXPECT_EQ(win_.plan().Text(), "1:intro,5:A,13:fill");
  EXPECT_EQ(pickup->value(), 0);
  EXPECT_EQ(view().xOfMeasure(1), static_cast<int>(std::lround(view().xOfTick(0))));
}

// Listen's engine as the tests see it: what it was given and asked.
class RecordingEngine : public ListenEngine {
 public:
  std::vector<std::string> Devices() override { return {"Monitor"}; }
  int SetSong(std::span<const uint8_t> bytes, int leadIn, std::string&) override {
    song.assign(bytes.begin(), bytes.end());
    leadInMeasures = leadIn;
    return 0;
  }
  int Play(int measure, int, std::optional<PerformanceSettings>, std::string&) override {
    from = measure;
    status.playing = true;
    status.measure = measure;
    return 0;
  }
  void Stop() override {
    ++stops;
    status.playing = false;
  }
  Status Poll() override { return status; }

  std::vector<uint8_t> song;
  int leadInMeasures = -1, from = 0, stops = 0;
  Status status;
};

// Home and two Rights put the cursor on measure 3, and Space plays from there. The bytes played
// must equal PrepareFile's output for the same plan, with no lead-in. A measure of 6.5 gives the
// playhead (6 - 1) * 1920 + 960 = 10560 ticks, since measures count from 1.
TEST_F(Window, ListenPlaysTheSavedBytesFromTheCursorAndStops) {
  auto engine = std::make_unique<RecordingEngine>();
  RecordingEngine* rec = engine.get();
  win_.setListenEngine(std::move(engine));
  Type("1:intro,5:A,13:fill,14:B");
  Keys({Qt::Key_Home, Qt::Key_Right, Qt::Key_Right, Qt::Key_Space});
  // from starts at 0, so a change shows that Play was called.
  ASSERT_TRUE(QTest::qWaitFor([&] { return rec->from != 0; }, 10000));
  EXPECT_EQ(rec->from, 3);
  prep::PrepareOptions options;
  std::string error;
  ASSERT_EQ(prep::ParsePlan("1:intro,5:A,13:fill,14:B", options.plan, error), 0);
  std::vector<std::string> report;
  ASSERT_EQ(prep::PrepareFile(song_, dir_ / "Output.mid", options, report, error), 0) << error;
  EXPECT_EQ(rec->song, FileBytes(dir_ / "Output.mid"));
  EXPECT_EQ(rec->leadInMeasures, 0);
  // The playhead follows the engine: half through measure 6 of 1920 ticks.
  rec->status.measure = 6.5;
  EXPECT_TRUE(QTest::qWaitFor([&] { return view().playhead() == 5 * 1920 + 960; }, 2000))
      << view().playhead();
  // Far on, the view turns the page to keep the playhead in sight.
  view().setPixelsPerMeasure(200);
  rec->status.measure = 30.5;
  ASSERT_TRUE(QTest::qWaitFor([&] { return view().playhead() == 29 * 1920 + 960; }, 2000));
  const int x = static_cast<int>(view().xOfTick(29 * 1920 + 960));
  EXPECT_GE(x, view().timelineLeft());
  EXPECT_LT(x, view().viewport()->width());
  const int stops = rec->stops;
  // Escape must stop the engine exactly once and hide the playhead, shown as -1.
  Keys({Qt::Key_Escape});
  EXPECT_EQ(rec->stops, stops + 1);
  EXPECT_EQ(view().playhead(), -1);
}

}  // namespace
