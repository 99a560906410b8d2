// The Prepare window as a performer meets it, in the real window (X11 when a
// display is set, as under xvfb-run; Qt's offscreen platform otherwise):
//
// 1. Opening a 1,000-measure song with its suggestion shown: from the open
//    (as the command line and the file dialog start it) until the timeline
//    has painted the suggested plan. Goal: under 0.5 s (median of the runs).
// 2. Scrolling and zooming a song of 1,000,000 events: each wheel step (a
//    scroll, or a zoom with Ctrl) sent to the timeline and the frame it
//    paints, timed together, at the whole song, at the finest zoom that
//    still shows measures (the most notes a frame draws) and at a fine
//    zoom. Goal: no frame over 16 ms.
// 3. Memory per event: what the process holds in RAM after opening the
//    1,000,000-event song and drawing it, less what it held before, per
//    event; the same for Volbren's dialog loading and showing that song, in
//    its real window. Each measured in a fresh process. Goal: the window's no
//    more than the dialog's.
//
// What it leaves out: the X server's own time to put a frame on the screen
// (Xvfb draws in memory; the program hands the frame over and goes on) and a
// compositor's; the first read of the song from disk (the page cache holds it
// after the first run); Listen (no engine is set).
//
// Usage: bench_prepare_window [events]   (default 1000000)
// Run it as `xvfb-run -a build-bench/bench/prepwindow/bench_prepare_window`.

#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/BenchRun.h"
#include "bench/common/RealDialog.h"
#include "bench/common/SongGenerator.h"
#include "prepare/window/PrepareWindow.h"
#include "prepare/window/TimelineView.h"
#include "tests/prepare/StructuredSongs.h"

namespace {

namespace fs = std::filesystem;

double Ms(double seconds) {
  return seconds * 1000;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// A structured song of `measures` measures: an intro, rounds of four
// sections with fills, and an ending.
StructuredSong SongOfMeasures(int measures) {
  std::string layout = "intro:4";
  int total = 4;
  while (total + 32 + 4 <= measures) {
    layout += ",A:8,B:8,A:8+fill,C:8";
    total += 32;
  }
  if (measures - total - 4 >= 4) layout += ",D:" + std::to_string(measures - total - 4);
  return MakeStructuredSong(layout + ",ending:4");
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Opens `path` and waits until the timeline has painted it; the seconds it took.
double OpenAndPaint(PrepareWindow& win, const std::string& path) {
  PaintCounter paints;
  win.timeline()->viewport()->installEventFilter(&paints);
  bool opened = false;
  int paintsAtOpen = 0;
  const auto conn = QObject::connect(&win, &PrepareWindow::songOpened, [&] {
    opened = true;
    paintsAtOpen = paints.paints;
  });
  QTimer guard;
  guard.start(50);
  const double t0 = WallSeconds();
  win.open(QString::fromStdString(path));
  while (!(opened && paints.paints > paintsAtOpen) && WallSeconds() - t0 < 120)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double took = WallSeconds() - t0;
  QObject::disconnect(conn);
  win.timeline()->viewport()->removeEventFilter(&paints);
  return opened ? took : -1;
}

// The window's own CPU time in each frame timed, beside its wall time.
std::vector<double> g_cpu;

// One wheel step at the middle of the timeline and the frame it paints.
double Step(TimelineView& view, int delta, bool zoom) {
  QWidget* port = view.viewport();
  const QPointF at(view.timelineLeft() + (port->width() - view.timelineLeft()) / 2.0,
                   port->height() / 2.0);
  QWheelEvent wheel(at, port->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                    zoom ? Qt::ControlModifier : Qt::NoModifier, Qt::NoScrollPhase, false);
  const double c0 = ThreadCpuSeconds();
  const double t0 = WallSeconds();
  QApplication::sendEvent(port, &wheel);
  port->repaint();
  const double took = WallSeconds() - t0;
  g_cpu.push_back(ThreadCpuSeconds() - c0);
  return took;
}

void ScrollAcross(TimelineView& view, int steps, std::vector<double>& out) {
  view.horizontalScrollBar()->setValue(0);
  view.viewport()->repaint();
  for (int i = 0; i < steps; ++i) out.push_back(Step(view, -120, false));
}

// The child's measurement: RAM held after showing the song, less before.
int MeasureRss(const std::string& what, const std::string& path) {
  std::size_t before = 0, after = 0;
  if (what == "window") {
    PrepareWindow win;
    win.resize(1200, 800);
    win.show();
    if (!QTest::qWaitForWindowExposed(&win)) return 1;
    QTest::qWait(300);
    before = ResidentBytes();
    if (OpenAndPaint(win, path) < 0) return 1;
    QTest::qWait(300);
    after = ResidentBytes();
  } else {
    RealDialog dialog(path);
    if (!dialog.ok()) return 1;
    QTest::qWait(300);
    before = ResidentBytes();
    double cpu = 0, wall = 0;
    if (!dialog.load(cpu, wall)) return 1;
    QTest::qWait(300);
    after = ResidentBytes();
  }
  std::printf("%zd\n", static_cast<ssize_t>(after) - static_cast<ssize_t>(before));
  return 0;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one + " (1 min), " + five + " (5 min)";
}

// Runs this program again to measure `what` alone; the bytes it reports.
long long ChildRss(const char* self, const std::string& what, const std::string& path) {
  const std::string cmd = std::string("'") + self + "' --rss " + what + " '" + path + "'";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  long long bytes = -1;
  if (std::fscanf(p, "%lld", &bytes) != 1) bytes = -1;
  return pclose(p) == 0 ? bytes : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr)
    setenv("QT_QPA_PLATFORM", std::getenv("DISPLAY") ? "xcb" : "offscreen", 1);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  if (argc == 4 && std::string(argv[1]) == "--rss") return MeasureRss(argv[2], argv[3]);

  const bool brief = BenchShort();
  const std::size_t events =
      argc > 1 ? std::strtoul(argv[1], nullptr, 10) : (brief ? 100'000 : 1'000'000);
  const int runs = brief ? 2 : 7;
  const fs::path dir =
      fs::temp_directory_path() / ("volbren-bench-prepwin-" + std::to_string(getpid()));
  fs::create_directories(dir / "song");
  const std::string song1000 = (dir / "thousand.mid").string();
  Write(song1000, SongOfMeasures(1000).bytes);
  const std::string big = (dir / "song/Output.mid").string();
  if (!WriteBenchSong(big, events)) {
    std::fprintf(stderr, "cannot write %s\n", big.c_str());
    return 1;
  }

  PrepareWindow win;
  win.resize(1200, 800);
  win.show();
  if (!QTest::qWaitForWindowExposed(&win)) std::fprintf(stderr, "the window was not shown\n");

  // 1. Opening the 1,000-measure song.
  std::vector<double> opens;
  int measures = 0;
  std::size_t blocks = 0;
  for (int i = 0; i < runs; ++i) {
    const double t = OpenAndPaint(win, song1000);
    if (t < 0 || win.song() == nullptr || win.song()->planFrom != "the suggestion") {
      std::fprintf(stderr, "the 1,000-measure song did not open with its suggestion\n");
      return 1;
    }
    opens.push_back(t);
    measures = win.plan().measures();
    blocks = win.plan().entries().size();
  }

  // 2. The 1,000,000-event song.
  const double bigOpen = OpenAndPaint(win, big);
  if (bigOpen < 0) {
    std::fprintf(stderr, "the %zu-event song did not open\n", events);
    return 1;
  }
  TimelineView& view = *win.timeline();
  const int steps = brief ? 10 : 60;
  std::vector<double> zoom, coarse, densest, fine;
  view.fitSong();
  for (int i = 0; i < steps; ++i) zoom.push_back(Step(view, 120, true));   // in
  for (int i = 0; i < steps; ++i) zoom.push_back(Step(view, -120, true));  // out
  view.fitSong();
  ScrollAcross(view, steps, coarse);
  view.setPixelsPerMeasure(24);  // notes drawn from here on: the most a frame draws
  ScrollAcross(view, steps, densest);
  view.setPixelsPerMeasure(160);
  ScrollAcross(view, steps, fine);
  double worst = 0;
  for (auto* v : {&zoom, &coarse, &densest, &fine}) worst = std::max(worst, Percentile(*v, 1));

  // 3. Memory per event, each in a process of its own.
  const long long rssWindow = ChildRss(argv[0], "window", big);
  const long long rssDialog = ChildRss(argv[0], "dialog", big);
  fs::remove_all(dir);

  std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
  std::printf("1,000-measure song (%d measures, %zu sections suggested), %d opens:\n", measures,
              blocks, runs);
  std::printf("  open to suggestion painted: median %.0f ms, worst %.0f ms (goal < 500 ms)\n",
              Ms(Percentile(opens, 0.5)), Ms(Percentile(opens, 1)));
  std::printf("%zu-event song: opened and painted in %.0f ms\n", events, Ms(bigOpen));
  const auto line = [](const char* what, const std::vector<double>& v) {
    std::printf("  %-34s %4zu frames: median %5.2f ms, p99 %5.2f ms, worst %5.2f ms\n", what,
                v.size(), Ms(Percentile(v, 0.5)), Ms(Percentile(v, 0.99)), Ms(Percentile(v, 1)));
  };
  line("zoom in and out (Ctrl+wheel)", zoom);
  line("scroll, whole song in view", coarse);
  line("scroll, 24 px a measure (notes)", densest);
  line("scroll, 160 px a measure", fine);
  line("(the window's own CPU time of each)", g_cpu);
  std::printf("  worst frame %.2f ms (goal <= 16 ms); load average %s\n", Ms(worst),
              LoadAverage().c_str());
  const double perWindow = static_cast<double>(rssWindow) / static_cast<double>(events);
  const double perDialog = static_cast<double>(rssDialog) / static_cast<double>(events);
  std::printf("memory held after showing the song, per event:\n");
  std::printf(
      "  Prepare window %.1f bytes (%.1f MB); Volbren's dialog after Load %.1f bytes (%.1f MB)\n",
      perWindow, static_cast<double>(rssWindow) / 1e6, perDialog,
      static_cast<double>(rssDialog) / 1e6);
  const bool openMet = Percentile(opens, 0.5) < 0.5;
  const bool framesMet = worst <= 0.016;
  const bool memoryMet = rssWindow >= 0 && rssDialog > 0 && perWindow <= perDialog;
  std::printf("goals: open %s, frames %s, memory %s%s\n", openMet ? "met" : "MISSED",
              framesMet ? "met" : "MISSED", memoryMet ? "met" : "MISSED",
              brief ? " (short run, not judged)" : "");
  return BenchExitCode(openMet && framesMet && memoryMet);
}
