#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "tests/import/SmfBytes.h"

namespace {

namespace fs = std::filesystem;

// What a load shows for these bytes: the status text, or "N items" on success.
std::string Outcome(const Bytes& bytes) {
  const ReadOutcome r = ReadBytes(bytes);
  if (!r.found) return "No MThd Found";
  if (r.rc < 0) return "Unsupported input MIDI file <Ft=" + std::to_string(r.song.SmfFormat) + ">";
  if (r.rc > 0) return r.message;
  return std::to_string(r.lines.size()) + " items";
}

struct Expected {
  const char* asIs;  // the file as it is
  const char* asF1;  // the same bytes with the header's format set to 1, so that
                     // the tracks of format 0 and 2 files are read too
};

// clang-format off
const std::map<std::string, Expected> kTable = {
#include "tests/import/CorpusTable.inc"
};
// clang-format on

TEST(Corpus, EveryFileEndsAsTheTableSays) {
  const char* env = std::getenv("VOLBREN_CORPUS");
  const fs::path root = env ? env : "../data/corpus";
  // The corpus is part of the repository: its absence is a fault, not a skip.
  ASSERT_TRUE(fs::is_directory(root)) << "no corpus at " << root;
  std::set<std::string> seen;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".mid") continue;
    const std::string name = fs::relative(entry.path(), root).generic_string();
    std::ifstream f(entry.path(), std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    Bytes asF1 = bytes;
    if (asF1.size() >= 10) {
      asF1[8] = 0;
      asF1[9] = 1;
    }
    const std::string got = Outcome(bytes);
    const std::string gotF1 = Outcome(asF1);
    seen.insert(name);
    const auto it = kTable.find(name);
    if (it == kTable.end()) {
      ADD_FAILURE() << "not in the table: {\"" << name << "\", {\"" << got << "\", \"" << gotF1
                    << "\"}},";
      continue;
    }
    EXPECT_EQ(got, it->second.asIs) << name;
    EXPECT_EQ(gotF1, it->second.asF1) << name;
  }
  for (const auto& [name, expected] : kTable) EXPECT_TRUE(seen.count(name)) << "missing: " << name;
}

}  // namespace
