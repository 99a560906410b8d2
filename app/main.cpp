#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/CVolbrenApp.h"
#include "app/CommandLine.h"
#include "app/DisplayCheck.h"
#include "platform/posix/SignalPipe.h"

int main(int argc, char** argv) {
  // Answered before the toolkit starts: it would need a display.
  switch (cmdline::InfoAsked({argv + 1, argv + argc})) {
    case cmdline::Ask::Help:
      std::fputs(cmdline::HelpText().c_str(), stdout);
      return 0;
    case cmdline::Ask::Version:
      std::fputs(cmdline::VersionText().c_str(), stdout);
      return 0;
    case cmdline::Ask::Run:
      break;
  }
  // The toolkit aborts without a display; one line says why instead.
  std::string platform, x11Display, which;
  ToolkitDisplay(argc, argv, platform, x11Display);
  if (!DisplayAvailable(platform, x11Display, which)) {
    std::fprintf(stderr, "volbren: cannot open the display %s; Volbren needs a graphical session\n",
                 which.c_str());
    return 1;
  }
  // Before any thread starts, so that none runs with the old handlers.
  if (!signalpipe::Install({SIGTERM, SIGINT, SIGHUP}))
    std::perror("volbren: termination signals will not silence the keyboard");
  CVolbrenApp app(argc, argv);  // takes the toolkit's own options out of argv
  const cmdline::Start start = cmdline::ParseStart({argv + 1, argv + argc});
  if (start.exitCode != 0) {
    std::fputs(start.message.c_str(), stderr);
    return start.exitCode;
  }
  // "Load Output.mid" reads from the working folder.
  if (!start.folder.empty() && ::chdir(start.folder.c_str()) != 0) {
    std::fprintf(stderr, "volbren: %s: %s\n", start.folder.c_str(), std::strerror(errno));
    return 1;
  }
  return app.InitInstance();
}
