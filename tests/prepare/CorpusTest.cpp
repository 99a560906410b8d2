// Every public file of the corpus: a readable one prepares into a file that
// Load accepts and Queue compiles with a small plan, and the notes of every
// channel but 10 keep their times in milliseconds, checked against midicsv's
// independent reading of both files; an unreadable one gets a clear error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "prepare/PrepareSong.h"
#include "tests/compile/CompileFixture.h"
#include "tests/prepare/PrepareFixtures.h"
#include "ui/commands/LoadCommand.h"

namespace {

namespace fs = std::filesystem;

// Times in milliseconds of the note events of each (channel, key, velocity,
// on or off), from midicsv's text of a file and its tempo map. Format 2
// patterns are laid one after another, as the prepare plays them. False
// when midicsv cannot read the file or meets bytes it does not know.
using NoteTimes = std::map<std::string, std::vector<double>>;

bool MidicsvNotes(const std::string& path, NoteTimes& notes) {
  const std::string cmd = "midicsv '" + path + "' 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return false;
  std::string text;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  if (::pclose(p) != 0) return false;

  struct Rec {
    int track;
    uint64_t tick;
    std::string type;
    std::vector<long> v;
  };
  std::vector<Rec> recs;
  int format = 1;
  double division = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream ls(line);
    Rec r;
    char comma;
    ls >> r.track >> comma >> r.tick >> comma >> r.type;
    if (!r.type.empty() && r.type.back() == ',') r.type.pop_back();
    for (long x; ls >> x;) {
      r.v.push_back(x);
      ls >> comma;
    }
    // System common bytes inside a track, which midicsv does not know:
    // its reading of the times after them is no reference.
    if (r.type == "Unknown_event") return false;
    if (r.type == "Header") {
      format = static_cast<int>(r.v.at(0));
      division = static_cast<double>(r.v.at(2));
    }
    recs.push_back(std::move(r));
  }
  if (division <= 0) return false;  // time code: not compared here
  // Where each track starts.
  std::map<int, uint64_t> start;
  uint64_t at = 0;
  for (const Rec& r : recs)
    if (r.type == "End_track") {
      start[r.track] = format == 2 ? at : 0;
      at += r.tick;
    }
  std::map<uint64_t, long> tempos;  // the last one at a tick counts
  std::vector<std::pair<uint64_t, long>> ordered;
  for (const Rec& r : recs)
    if (r.type == "Tempo" && r.v.at(0) > 0) ordered.push_back({r.tick + start[r.track], r.v.at(0)});
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [tick, us] : ordered) tempos[tick] = us;
  const auto ms = [&](uint64_t tick) {
    double t = 0;
    uint64_t from = 0;
    long us = 500000;
    for (const auto& [when, value] : tempos) {
      if (when >= tick) break;
      t += static_cast<double>(when - from) * static_cast<double>(us) / 1000.0 / division;
      from = when;
      us = value;
    }
    return t + static_cast<double>(tick - from) * static_cast<double>(us) / 1000.0 / division;
  };
  for (const Rec& r : recs) {
    const bool on = r.type == "Note_on_c", off = r.type == "Note_off_c";
    if ((!on && !off) || r.v.at(0) == 9) continue;  // channel 10 is the marker channel
    const std::string key = std::to_string(r.v[0]) + (on ? " on " : " off ") +
                            std::to_string(r.v[1]) + " " + std::to_string(r.v[2]);
    notes[key].push_back(ms(r.tick + start[r.track]));
  }
  for (auto& [key, times] : notes) std::sort(times.begin(), times.end());
  return true;
}

class PrepareCorpus : public CompileTest {};

TEST_F(PrepareCorpus, EveryFilePreparesOrGetsItsClearError) {
  const char* env = std::getenv("VOLBREN_CORPUS");
  const fs::path root = env ? env : "../data/corpus";
  // The corpus is part of the repository: its absence is a fault, not a skip.
  ASSERT_TRUE(fs::is_directory(root)) << "no corpus at " << root;
  const fs::path dir = fs::temp_directory_path() / ("volbren-corpus-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string outPath = (dir / "Output.mid").string();
  // The files no reader can take, with the start of their message.
  const std::map<std::string, std::string> unreadable = {
      {"test-empty-file.mid", "the file is empty"},
      {"test-not-a-midi-file.mid", "not a MIDI file"},
  };
  int files = 0, prepared = 0, compared = 0, silent = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".mid") continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    ++files;
    std::ifstream f(entry.path(), std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    prep::MidiSong song;
    std::string error;
    if (prep::ParseSmf(bytes, song, error) != 0) {
      ASSERT_TRUE(unreadable.count(name)) << error;
      EXPECT_TRUE(error.starts_with(unreadable.at(name))) << error;
      continue;
    }
    EXPECT_FALSE(unreadable.count(name));
    prep::PrepareOptions options;
    ASSERT_EQ(prep::ParsePlan("1:A", options.plan, error), 0);
    Bytes out;
    prep::PrepareReport rep;
    if (prep::PrepareSong(song, options, out, rep, error) != 0) {
      // Nothing to play is refused saying so.
      if (error == "the song has no notes" || error.starts_with("nothing is left to play")) {
        ++silent;
        continue;
      }
      // A song that changes meter is refused naming it; one meter for the
      // whole song prepares it.
      ASSERT_TRUE(error.starts_with("the meter changes from")) << error;
      options.meter = prep::Meter{4, 2};
      ASSERT_EQ(prep::PrepareSong(song, options, out, rep, error), 0) << error;
    }
    std::ofstream(outPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));

    state.song = SongFacts{};  // each file loads as the first after start-up
    ctl.queued.clear();
    win.enable(ids::kQueue, true);
    ctx.songPath = outPath;
    LoadCommand(ctx);
    ASSERT_EQ(Status().substr(0, Status().find(' ')), std::to_string(rep.expectedLines))
        << Status();
    ASSERT_NE(Status().find(" items loaded"), std::string::npos) << Status();
    QueueCommand(ctx);
    EXPECT_EQ(Status(), "Ready");
    ++prepared;

    NoteTimes before, after;
    if (!MidicsvNotes(entry.path().string(), before)) continue;
    ASSERT_TRUE(MidicsvNotes(outPath, after));
    ++compared;
    ASSERT_EQ(before.size(), after.size());
    for (const auto& [key, times] : before) {
      const std::vector<double>& got = after[key];
      ASSERT_EQ(got.size(), times.size()) << key;
      for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(got[i], times[i], 1.0) << key << " #" << i;
    }
  }
  fs::remove_all(dir);
  EXPECT_EQ(prepared + silent + static_cast<int>(unreadable.size()), files);
  EXPECT_GE(prepared, 50) << silent << " files without notes";
  EXPECT_GE(compared, 40) << "midicsv read too few files; is it installed?";
}

}  // namespace
