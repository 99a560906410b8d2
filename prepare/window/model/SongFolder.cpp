/*
 * Writes and reads the plan file kept in a song folder. The text opens with comment lines naming
 * the song, the pickup and the meter, followed by a command line that prepares the song again.
 * Then comes one line per block, with its reason after a '#'. ParseFolderPlan reads those heads
 * back and collects the reasons by measure, leaving the blocks themselves to prep::ParsePlan on
 * the whole text. WriteFolderPlan writes a temporary file first and then puts it in place of the
 * old one.
 */
#include "prepare/window/model/SongFolder.h"

#include <cstdlib>
#include <filesystem>
#include <map>

#include "prepare/AtomicFile.h"
#include "prepare/ReadInput.h"
#include "prepare/SectionPlan.h"

namespace prepwin {
namespace {

constexpr std::string_view kSong = "# song: ";
constexpr std::string_view kPickup = "# pickup: ";
constexpr std::string_view kMeter = "# meter: ";

// Wraps the path in shell single quotes; each quote inside becomes '\'' (close, escaped quote,
// reopen), so it's turns into 'it'\''s'.
std::string Quoted(const std::string& path) {
  std::string out = "'";
  for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string Number(double v) {
  // std::to_string gives six decimals, so trailing zeros and then a bare point are cut: 1.500000
  // gives 1.5, 2.000000 gives 2, and 0.000000 gives 0.
  std::string s = std::to_string(v);
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

std::string FolderPlanText(const FolderPlan& p) {
  std::string out = "# section plan made with Volbren Prepare\n";
  out += std::string(kSong) + p.song + "\n";
  out += std::string(kPickup) + Number(p.grid.pickupBeats) + "\n";
  if (p.grid.meter) out += std::string(kMeter) + p.grid.meter->text() + "\n";
  out += "# prepare again with: volbren-prepare";
  if (p.grid.pickupBeats > 0) out += " --pickup " + Number(p.grid.pickupBeats);
  if (p.grid.meter) out += " --meter " + p.grid.meter->text();
  out += " --sections-file " + std::string(kPlanFileName) + " " + Quoted(p.song) + "\n";
  for (const LaneEntry& e : p.plan) {
    std::string line = std::to_string(e.measure) + ":" + std::string(prep::SectionName(e.key));
    // The last edit comes first and the analysis's reason second, joined by "; "; either one alone
    // is written as it is.
    std::string why = e.edit.empty() ? e.why : e.why.empty() ? e.edit : e.edit + "; " + e.why;
    // Newlines become spaces so the reason stays on its block's line.
    for (char& c : why)
      if (c == '\n') c = ' ';
    if (!why.empty()) {
      // Pads the block to 16 columns, always leaving at least one space, so the reasons line up.
      line.resize(std::max<std::size_t>(line.size() + 1, 16), ' ');
      line += "# " + why;
    }
    out += line + "\n";
  }
  return out;
}

int ParseFolderPlan(std::string_view text, FolderPlan& p, std::string& error) {
  p = FolderPlan{};
  std::map<int, std::string> why;  // the reason written after a block, by measure
  bool anyEntry = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    const auto value = [&](std::string_view head) { return std::string(line.substr(head.size())); };
    if (line.starts_with(kSong)) {
      p.song = value(kSong);
    } else if (line.starts_with(kPickup)) {
      p.grid.pickupBeats = std::strtod(value(kPickup).c_str(), nullptr);
      // A pickup below 0, above 64 or not a number (the negated test also catches NaN) falls back
      // to 0.
      if (!(p.grid.pickupBeats >= 0 && p.grid.pickupBeats <= 64)) p.grid.pickupBeats = 0;
    } else if (line.starts_with(kMeter)) {
      p.grid.meter = prep::ParseMeter(value(kMeter));
    } else {
      const std::string_view head = line.substr(0, line.find('#'));
      // A line whose text before any '#' holds only blanks and commas is not a block.
      if (head.find_first_not_of(" \t\r,") == std::string_view::npos) continue;
      anyEntry = true;
      if (const auto hash = line.find("# "); hash != std::string_view::npos)
        why[std::atoi(std::string(head).c_str())] = std::string(line.substr(hash + 2));
    }
  }
  if (p.song.empty()) {
    error = "it names no song (no \"# song:\" line)";
    return 1;
  }
  std::vector<prep::PlanEntry> entries;
  // The block parser runs only when some line held a block, so a file with heads alone gives an
  // empty plan.
  if (anyEntry && prep::ParsePlan(text, entries, error) != 0) return 1;
  // Indexing the map gives an empty reason to a block that had none; the edit history starts
  // empty.
  for (const prep::PlanEntry& e : entries) p.plan.push_back({e.measure, e.key, why[e.measure], ""});
  return 0;
}

int ReadFolderPlan(const std::string& folder, FolderPlan& p, std::string& error) {
  const std::string path = (std::filesystem::path(folder) / kPlanFileName).string();
  std::vector<uint8_t> bytes;
  if (prep::ReadInputFile(path, bytes, error) != 0) return 1;
  if (ParseFolderPlan(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                      p, error) != 0) {
    // The plan file's path is put before the parser's message so the performer sees which file
    // failed.
    error = path + ": " + error;
    return 1;
  }
  return 0;
}

int WriteFolderPlan(const std::string& folder, const FolderPlan& p, std::string& error) {
  const std::string path = (std::filesystem::path(folder) / kPlanFileName).string();
  const std::string text = FolderPlanText(p);
  std::string temp;
  if (prep::WriteTemporary(path, std::vector<uint8_t>(text.begin(), text.end()), temp, error) != 0)
    return 1;
  // The plan file is only replaced once the temporary file was written without error.
  return prep::ReplaceWith(temp, path, error);
}

}  // namespace prepwin
