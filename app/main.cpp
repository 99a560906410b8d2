#include <csignal>
#include <cstdio>

#include "app/CVolbrenApp.h"
#include "platform/posix/SignalPipe.h"

// Volbren takes no command-line arguments; the toolkit sees its own.
int main(int argc, char** argv) {
  // Before any thread starts, so that none runs with the old handlers.
  if (!signalpipe::Install({SIGTERM, SIGINT, SIGHUP}))
    std::perror("volbren: termination signals will not silence the keyboard");
  CVolbrenApp app(argc, argv);
  return app.InitInstance();
}
