// volbren-prepare-window: the Prepare window. Opens the song or song folder
// named on the command line, if any.
#include <QApplication>
#include <QIcon>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/DisplayCheck.h"
#include "platform/posix/SignalPipe.h"
#include "prepare/window/ListenExitStop.h"
#include "prepare/window/PrepareWindow.h"
#include "prepare/window/PreviewEngine.h"

namespace {

// The same text serves -h and also follows the message on stderr when too many arguments are
// given.
constexpr const char* kHelp =
    "Usage: volbren-prepare-window [SONG.mid | SONG_FOLDER]\n"
    "\n"
    "Volbren Prepare: see a MIDI song with its section plan over it, correct the\n"
    "plan with the mouse or the keyboard, listen to it, and save it as a song\n"
    "folder (Output.mid and its plan) that Volbren plays.\n"
    "\n"
    "Opens .mid, .midi, .kar and .mid.gz files, or a song folder saved before\n"
    "(its plan, pickup and meter are restored).\n"
    "\n"
    "  -h, --help      print this help\n"
    "  -V, --version   print the version\n";

// Several sizes go into one icon so the platform can pick the one it needs; the paths are in Qt's
// resource system.
QIcon PrepareIcon() {
  QIcon icon;
  for (const int size : {16, 24, 32, 48})
    icon.addFile(QStringLiteral(":/icons/volbren-prepare-%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace

int main(int argc, char** argv) {
  // Help and version are checked before any display test, so they work without a graphical
  // session, and either one wins wherever it stands among the arguments.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "-V") == 0 || std::strcmp(argv[i], "--version") == 0) {
      std::printf("volbren-prepare-window %s\n", VOLBREN_VERSION);
      return 0;
    }
  }
  // The toolkit aborts without a display; one line says why instead.
  std::string platform, x11Display, which;
  ToolkitDisplay(argc, argv, platform, x11Display);
  // On failure `which` holds the display named in the message, and the program exits with 1 before
  // Qt is started.
  if (!DisplayAvailable(platform, x11Display, which)) {
    std::fprintf(stderr,
                 "volbren-prepare-window: cannot open the display %s; Volbren Prepare needs a "
                 "graphical session\n",
                 which.c_str());
    return 1;
  }
  // Before any thread starts, so that none runs with the old handlers.
  if (!signalpipe::Install({SIGTERM, SIGINT, SIGHUP}))
    std::perror("volbren-prepare-window: termination signals will not silence Listen's output");
  QApplication app(argc, argv);  // takes the toolkit's own options out of argv
  QApplication::setApplicationName(QStringLiteral("Volbren Prepare"));
  QApplication::setApplicationVersion(QStringLiteral(VOLBREN_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.volbren.VolbrenPrepare"));
  QApplication::setWindowIcon(PrepareIcon());
  // The count is checked after QApplication has removed its own options, so toolkit options are
  // not taken for a song; a usage error exits with 2.
  if (argc > 2) {
    std::fprintf(stderr, "volbren-prepare-window: give one song or song folder\n%s", kHelp);
    return 2;
  }
  PrepareWindow window;
  std::unique_ptr<ListenEngine> engine = MakePreviewEngine();
  // exitStop holds the engine before the window takes ownership of it. Declared after the window,
  // exitStop is destroyed first, while the engine is still alive.
  const ListenExitStop exitStop(*engine);
  window.setListenEngine(std::move(engine));
  window.resize(1100, 720);
  window.show();
  // With no argument the window starts with no song; the path is decoded in the local 8-bit
  // encoding.
  if (argc == 2) window.open(QString::fromLocal8Bit(argv[1]));
  return app.exec();
}
