#pragma once

#include <string>
#include <vector>

// What the command line asks of the program, read before the toolkit starts
// (--help and --version need no display) and after it took its own options.
namespace cmdline {

enum class Ask { Run, Help, Version };

// The first --help/-h or --version/-V among the arguments (argv[0] left out)
// decides; anything else is read later.
Ask InfoAsked(const std::vector<std::string>& args);

// Where the program starts: the folder whose Output.mid "Load Output.mid"
// reads. exitCode 0 means start there (an empty folder: where it was
// started); otherwise print `message` and end with exitCode.
struct Start {
  std::string folder;
  int exitCode = 0;
  std::string message;
};

// The arguments the toolkit left (argv[0] left out): none, a folder, or a
// song file named Output.mid. A file of any other name gets the commands
// that prepare it.
Start ParseStart(const std::vector<std::string>& args);

std::string HelpText();
std::string VersionText();

}  // namespace cmdline
