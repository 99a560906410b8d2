/*
 * Checks the command-line parsing. InfoAsked decides whether help or version was asked for, and
 * ParseStart turns the arguments into a starting folder, or into exit code 2 with a message. The
 * SongFolders fixture builds a real folder tree in the temporary folder and moves the working
 * folder into it, so relative and absolute names resolve as they would for a user. TearDown moves
 * back out before it removes the tree.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace {

namespace fs = std::filesystem;
using cmdline::Ask;

// The first of a help or a version option decides, wherever it stands, and anything after "--" is
// a name rather than an option.
TEST(CommandLineInfo, HelpOrVersionAnywhereFirstOneWins) {
  const struct {
    std::vector<std::string> args;
    Ask want;
  } cases[] = {
      {{}, Ask::Run},
      {{"songs"}, Ask::Run},
      {{"--help"}, Ask::Help},
      {{"-h"}, Ask::Help},
      {{"--version"}, Ask::Version},
      {{"-V"}, Ask::Version},
      {{"-platform", "offscreen", "--version"}, Ask::Version},
      {{"songs", "--version", "--help"}, Ask::Version},
      {{"--", "--help"}, Ask::Run},  // a folder named --help
  };
  // Streaming the argument count tells which case failed.
  for (const auto& c : cases) EXPECT_EQ(cmdline::InfoAsked(c.args), c.want) << c.args.size();
  EXPECT_NE(cmdline::HelpText().find("Usage: volbren [FOLDER"), std::string::npos);
  EXPECT_EQ(cmdline::VersionText().rfind("volbren 1.", 0), 0u) << cmdline::VersionText();
}

// A song folder with its Output.mid, a plain MIDI file beside it, and the
// test's working folder moved there so relative names work as a user's do.
struct SongFolders : ::testing::Test {
  fs::path root, old;
  void SetUp() override {
    // The process id in the name keeps test runs that run at the same time from sharing one tree.
    root = fs::temp_directory_path() / ("volbren-cmdline-" + std::to_string(::getpid()));
    fs::create_directories(root / "stage");
    std::ofstream(root / "stage" / "Output.mid") << "MThd";
    std::ofstream(root / "stage" / "song.mid") << "MThd";
    std::ofstream(root / "stage" / "output.mid") << "MThd";
    old = fs::current_path();
    // ParseStart resolves relative names against the working folder, so every case below depends
    // on this move.
    fs::current_path(root);
  }
  void TearDown() override {
    fs::current_path(old);
    fs::remove_all(root);
  }
};

TEST_F(SongFolders, StartsInTheFolderOrTheSongsFolder) {
  const struct {
    std::vector<std::string> args;
    std::string folder;
  } cases[] = {
      {{}, ""},
      {{"stage"}, "stage"},
      {{"stage/"}, "stage/"},
      {{"stage/Output.mid"}, "stage"},
      {{"--", "stage"}, "stage"},
  };
  // A folder comes back as given, trailing slash included, while a path to Output.mid gives the
  // folder that holds it.
  for (const auto& c : cases) {
    const cmdline::Start s = cmdline::ParseStart(c.args);
    EXPECT_EQ(s.exitCode, 0) << s.message;
    EXPECT_EQ(s.folder, c.folder);
  }
  // From inside the song's folder, a bare Output.mid gives "." and an absolute path gives its
  // absolute folder.
  fs::current_path(root / "stage");
  EXPECT_EQ(cmdline::ParseStart({"Output.mid"}).folder, ".");
  EXPECT_EQ(cmdline::ParseStart({(root / "stage" / "Output.mid").string()}).folder,
            (root / "stage").string());
}

TEST_F(SongFolders, RefusesWhatItCannotStartInAndSaysWhy) {
  // The suggested commands name the home folder, so the expected text is built from HOME, or from
  // an empty text when HOME is unset.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> saying;
  } cases[] = {
      {{"missing"}, {"volbren: missing: no such folder or file"}},
      {{"--sing"}, {"unknown option --sing", "volbren --help"}},
      {{"stage", "stage"}, {"give one song folder, not 2"}},
      // Any other name: the commands that make it a song in a folder of the
      // user's own, under the home folder.
      {{"stage/song.mid"},
       {"stage/song.mid: Volbren plays a song named Output.mid",
        "volbren-prepare --suggest '" + (root / "stage/song.mid").string() + "'",
        "volbren-prepare --sections auto -o '" + home + "/Volbren/song/' '" +
            (root / "stage/song.mid").string() + "'",
        "volbren '" + home + "/Volbren/song'"}},
      {{"stage/output.mid"}, {"Volbren plays a song named Output.mid"}},  // names are exact
  };
  // Each refusal has exit code 2 and no folder; the message need only contain every listed part,
  // in any order.
  for (const auto& c : cases) {
    const cmdline::Start s = cmdline::ParseStart(c.args);
    EXPECT_EQ(s.exitCode, 2) << c.args.front();
    EXPECT_TRUE(s.folder.empty());
    for (const std::string& part : c.saying)
      EXPECT_NE(s.message.find(part), std::string::npos) << s.message << "\nwants: " << part;
  }
}

}  // namespace
