/*
 * Reads the command line in two passes: InfoAsked looks for help or version flags up to "--", and
 * ParseStart turns what the toolkit left into a start folder or an exit code with a message.
 * ParseStart takes no path or one path. A folder is used as it is, and a file named Output.mid
 * gives its parent folder. Any other existing file gets a printed list of volbren-prepare
 * commands. Unknown options, extra paths and missing paths end with code 2.
 */
#include "app/CommandLine.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace cmdline {

namespace fs = std::filesystem;

namespace {

// Quoted for a POSIX shell, so a printed command can be pasted as it is.
std::string ShellQuoted(const std::string& s) {
  std::string out = "'";
  // Each single quote closes the quoted run, adds an escaped quote and opens a new run, so it's
  // becomes 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

Start Usage(const std::string& what) {
  // Exit code 2 marks a usage error, and the folder stays empty.
  return {{}, 2, "volbren: " + what + "\nTry 'volbren --help'.\n"};
}

// A folder of the user's own for each song, under the home folder: the
// song's own folder may be a package's, which no user can write to.
std::string SongFolder(const fs::path& song) {
  const char* home = std::getenv("HOME");
  // With HOME unset or empty, the base is a relative "Volbren" under the working folder.
  const fs::path base = home && *home ? fs::path(home) / "Volbren" : fs::path("Volbren");
  std::string name = song.stem().string();
  // stem drops only the last extension, so song.mid.gz gives song.mid, and the leftover ".mid" is
  // cut to give song.
  if (name.ends_with(".mid")) name.resize(name.size() - 4);  // song.mid.gz
  return (base / name).string();
}

Start PrepareFirst(const fs::path& song) {
  std::error_code ec;
  fs::path abs = fs::absolute(song, ec);
  // When no absolute path can be made, the commands show the path as it was given.
  if (ec) abs = song;
  const std::string in = ShellQuoted(abs.string());
  const std::string dir = SongFolder(abs);
  return {{},
          2,
          "volbren: " + song.string() +
              ": Volbren plays a song named Output.mid. Make one from this file:\n"
              "  volbren-prepare --suggest " +
              in +
              "    # a section plan found in the song, to check\n"
              "  volbren-prepare --sections auto -o " +
              ShellQuoted(dir + "/") + " " + in +
              "\n"
              "  volbren " +
              ShellQuoted(dir) +
              "\n"
              "(--info shows its meter and measures; --sections \"1:intro,5:A,...\" gives a plan "
              "of your own)\n"};
}

}  // namespace

Ask InfoAsked(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "-h" || a == "--help") return Ask::Help;
    if (a == "-V" || a == "--version") return Ask::Version;
  }
  return Ask::Run;
}

Start ParseStart(const std::vector<std::string>& args) {
  std::vector<std::string> places;
  bool optionsEnd = false;
  for (const std::string& a : args) {
    // After "--" every argument counts as a place, even one that starts with '-'.
    if (!optionsEnd && a == "--") {
      optionsEnd = true;
    } else if (!optionsEnd && a.size() > 1 && a[0] == '-') {
      return Usage("unknown option " + a);
    } else {
      places.push_back(a);
    }
  }
  // With no arguments the folder is empty and the code is 0, so the program starts where it was
  // started.
  if (places.empty()) return {};
  if (places.size() > 1) return Usage("give one song folder, not " + std::to_string(places.size()));
  const fs::path place = places.front();
  std::error_code ec;
  // The error code keeps status from throwing; a failed status reads as not existing below.
  const fs::file_status st = fs::status(place, ec);
  if (fs::is_directory(st)) return {place.string(), 0, {}};
  if (!fs::exists(st)) return {{}, 2, "volbren: " + place.string() + ": no such folder or file\n"};
  // An existing file of any other name, such as song.mid, gets the prepare commands and exit code
  // 2.
  if (place.filename() != "Output.mid") return PrepareFirst(place);
  const fs::path folder = place.parent_path();
  // A bare "Output.mid" has an empty parent, so "." names the working folder.
  return {folder.empty() ? "." : folder.string(), 0, {}};
}

std::string HelpText() {
  return "Usage: volbren [FOLDER | FOLDER/Output.mid]\n"
         "\n"
         "Plays a song to an arranger keyboard (Roland, Yamaha or Korg) and steers\n"
         "its style sections. \"Load Output.mid\" reads Output.mid from FOLDER, or\n"
         "from the folder Volbren was started in.\n"
         "\n"
         "  -h, --help     print this help\n"
         "  -V, --version  print the version\n"
         "\n"
         "volbren-prepare turns any MIDI file into an Output.mid with a section plan.\n"
         "Volbren needs a graphical session; the toolkit's own options (-platform,\n"
         "-display, -style) are taken as well.\n";
}

std::string VersionText() {
  return std::string("volbren ") + VOLBREN_VERSION + "\n";
}

}  // namespace cmdline
