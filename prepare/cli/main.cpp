// volbren-prepare: turns a MIDI file into an "Output.mid" that Volbren loads,
// with the section plan's markers.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "prepare/PrepareFile.h"
#include "prepare/ReadInput.h"
#include "prepare/SongInfo.h"
#include "prepare/SongScan.h"
#include "prepare/SongTimeline.h"
#include "prepare/structure/BarLines.h"
#include "prepare/structure/PlanText.h"
#include "prepare/structure/SuggestFile.h"

namespace {

// Printed by --help; the limits it states for --pickup and --drums-to are the ones Run checks.
constexpr const char* kUsage =
    "Usage: volbren-prepare [OPTIONS] INPUT.mid [-o OUTPUT]\n"
    "       volbren-prepare --info INPUT.mid\n"
    "       volbren-prepare --suggest INPUT.mid [-o PLAN.txt]\n"
    "\n"
    "Turns a Standard MIDI File into a song that Volbren loads and plays, with\n"
    "marker notes that steer the keyboard's style sections.\n"
    "\n"
    "  -o, --output FILE       where to write (default ./Output.mid); a folder\n"
    "                          gets FOLDER/Output.mid (DIR/ is made if missing)\n"
    "      --sections LIST     the section plan: MEASURE:SECTION,... e.g.\n"
    "                          \"1:intro,5:A,13:fill,14:B,29:break,30:C,45:ending\"\n"
    "                          \"auto\": the plan --suggest finds\n"
    "      --sections-file F   the same entries, one per line, # starts a comment\n"
    "      --suggest           print a section plan found in the song's own structure\n"
    "                          (sections that return share a letter; a distinct opening\n"
    "                          is the intro, a drum fill before a change the fill, a\n"
    "                          stop the break, a distinct close the ending), with the\n"
    "                          reason for each; with -o, write it as a --sections-file\n"
    "      --meter N/D         write this meter for the whole song: 2/4, 3/4, 4/4 or 6/8;\n"
    "                          where its whole measures fill the song's (6/4 as 3/4,\n"
    "                          12/8 as 6/8) the plan still counts in the song's\n"
    "                          measures and moves onto the written ones; otherwise\n"
    "                          measures count in N/D\n"
    "      --pickup BEATS      measure 1 begins BEATS beats of the meter after the start\n"
    "                          (for a song that starts with a lead-in or a pickup; the\n"
    "                          beats before measure 1 are the lead-in, which takes no\n"
    "                          sections; --info suggests the number)\n"
    "      --pickup auto       measure 1 and the meter where the music puts them\n"
    "                          (--info shows the finding; weak evidence keeps the file's)\n"
    "      --drums-to N        move the song's channel-10 drums to channel N; a channel\n"
    "                          that plays notes is refused unless --force is given\n"
    "      --drums-to free     ... to the first channel the song does not use\n"
    "                          (by default they are dropped: the style plays the drums)\n"
    "      --force             let --drums-to add the drums to a channel with notes\n"
    "      --keep-markers      keep channel 10 as the song's own markers even where\n"
    "                          they do not look like a plan (marker keys only)\n"
    "      --info              print what the song holds and what Load shows for it\n"
    "  -h, --help              print this help\n"
    "  -V, --version           print the version\n"
    "\n"
    "Sections: intro, A, B, C, D, fill, break, ending, ending-fixed, stop (any case).\n"
    "Measures count from 1 in the song's own meter (6/4, 12/8 and 5/4 too); a meter\n"
    "the keyboard cannot count is written as one whose measures fill it (6/4 as\n"
    "3/4, 12/8 as 6/8), and one nothing fills (5/4, 7/8) is refused. Markers reach\n"
    "measure 499: a plan past it is cut there, with a note.\n"
    "Channel 10 counts as markers only when it holds marker keys (51 to 62) alone,\n"
    "with a section among them, at most a few a measure and mostly on bar lines;\n"
    "anything else is drums. Without --sections a song's markers stay; a plan\n"
    "always replaces them.\n"
    "Input may be gzip-compressed (song.mid.gz).\n";

// Runtime failures exit with 1.
int Fail(const std::string& message) {
  std::fprintf(stderr, "volbren-prepare: %s\n", message.c_str());
  return 1;
}

// Usage mistakes exit with 2 and point to --help.
int Usage(const std::string& message) {
  std::fprintf(stderr, "volbren-prepare: %s\nTry 'volbren-prepare --help'.\n", message.c_str());
  return 2;
}

// --pickup auto: measure 1 and the meter where the music puts them, told in
// one line; weak evidence keeps the file's bar lines.
int PickupFromMusic(const std::string& input, prep::PrepareOptions& options, std::string& error) {
  prep::MidiSong song;
  if (prep::ReadInputSong(input, song, error) != 0) return 1;
  const prep::BarLines found = prep::FindBarLines(song);
  std::printf("--pickup auto: %s\n", prep::BarLinesLine(found).c_str());
  // Overwrites options.pickupBeats and options.meter with what the music shows, or keeps them when
  // the evidence is weak.
  prep::PickupFound(song, found, options.pickupBeats, options.meter);
  return 0;
}

int Run(int argc, char** argv) {
  std::string input, output = "Output.mid", sections, sectionsFile;
  bool info = false, haveSections = false, haveSectionsFile = false, suggest = false,
       haveOutput = false;
  prep::PrepareOptions options;
  prep::PlanGridAsk ask;
  std::set<std::string> seen;  // an option given twice is a mistake, not an override
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the next argument as this option's value; false when the option is last.
    const auto value = [&](std::string& dst) {
      if (i + 1 >= argc) return false;
      dst = argv[++i];
      return true;
    };
    // A lone "-" is left for the input file name.
    if (arg.size() > 1 && arg[0] == '-') {
      // -o and --output count as one name, so giving both is caught as twice.
      const std::string name = arg == "-o" ? "--output" : std::string(arg);
      if (!seen.insert(name).second) return Usage(std::string(arg) + " given twice");
    }
    std::string v;
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "-V" || arg == "--version") {
      std::printf("volbren-prepare %s\n", VOLBREN_VERSION);
      return 0;
    } else if (arg == "--info") {
      info = true;
    } else if (arg == "--suggest") {
      suggest = true;
    } else if (arg == "-o" || arg == "--output") {
      if (!value(output)) return Usage("-o needs a file name");
      haveOutput = true;
    } else if (arg == "--sections") {
      if (!value(sections)) return Usage("--sections needs a list");
      haveSections = true;
    } else if (arg == "--sections-file") {
      if (!value(sectionsFile)) return Usage("--sections-file needs a file name");
      haveSectionsFile = true;
    } else if (arg == "--meter") {
      if (!value(v)) return Usage("--meter needs N/D");
      options.meter = prep::ParseMeter(v);
      if (!options.meter) return Usage("--meter " + v + ": choose 2/4, 3/4, 4/4 or 6/8");
    } else if (arg == "--pickup") {
      if (!value(v)) return Usage("--pickup needs a number of beats");
      // "auto" is the one word --pickup takes instead of a number.
      if (v == "auto") {
        ask.pickupAuto = true;
        continue;
      }
      char* end = nullptr;
      options.pickupBeats = std::strtod(v.c_str(), &end);
      // The NaN-rejecting !(x >= 0) also covers strtod reading "nan"; an empty value or trailing
      // text is refused too.
      if (v.empty() || *end != '\0' || !(options.pickupBeats >= 0) || options.pickupBeats > 64)
        return Usage("--pickup " + v +
                     ": give a number of beats from 0 to 64, e.g. 1 or 1.5, or auto");
    } else if (arg == "--drums-to") {
      if (!value(v)) return Usage("--drums-to needs a channel");
      char* end = nullptr;
      const long ch = std::strtol(v.c_str(), &end, 10);
      // "free" is tested first, since strtol reads no number from it.
      if (v == "free")
        options.drumsToFree = true;
      else if (v.empty() || *end != '\0' || ch < 1 || ch > 16 || ch == 10)
        return Usage("--drums-to " + v + ": choose a channel from 1 to 16 other than 10, or free");
      else
        options.drumsTo = static_cast<int>(ch);
    } else if (arg == "--force") {
      options.force = true;
    } else if (arg == "--keep-markers") {
      options.keepMarkers = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + std::string(arg));
    } else if (input.empty()) {
      input = arg;
    } else {
      return Usage("more than one input file: " + std::string(arg));
    }
  }
  // ask copies the given --pickup and --meter here; what --pickup auto finds later goes into
  // options alone, while ask carries the auto flag.
  if (input.empty()) return Usage("no input file");
  ask.pickupBeats = options.pickupBeats;
  ask.meter = options.meter;
  std::string error;
  // --info returns before the option conflicts below are checked, so it reports on the file
  // whatever else was given.
  if (info) {
    std::vector<uint8_t> bytes;
    if (prep::ReadInputFile(input, bytes, error) != 0) return Fail(error);
    std::vector<std::string> music;
    prep::MidiSong song;
    bool sure = false;
    // When the bar-line reader cannot read the song, the info still prints, without the music line
    // and unsure.
    if (prep::ReadInputSong(input, song, error) == 0) {
      const prep::BarLines found = prep::FindBarLines(song);
      music.push_back(prep::BarLinesLine(found));
      sure = found.sure;
    }
    std::vector<std::string> lines;
    if (prep::SongInfo(bytes, lines, error, options.pickupBeats, music, sure) != 0)
      return Fail(input + ": " + error);
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    return 0;
  }
  // --suggest also returns before the conflict checks; here -o names the plan file, not a song.
  if (suggest) {
    if (haveSections || haveSectionsFile)
      return Usage("--suggest makes a plan: give no --sections");
    prep::Suggestion found;
    std::vector<std::string> notes;
    if (prep::SuggestFile(input, found, error, ask, &notes) != 0) return Fail(error);
    std::printf("--sections \"%s\"\n\n", prep::SectionsText(found).c_str());
    for (const std::string& line : prep::SuggestionTable(found)) std::printf("%s\n", line.c_str());
    for (const std::string& line : notes) std::printf("%s\n", line.c_str());
    if (haveOutput) {
      if (prep::WriteSectionsFile(found, input, output, error) != 0) return Fail(error);
      std::printf("wrote %s; prepare with --sections-file %s\n", output.c_str(), output.c_str());
    }
    return 0;
  }
  // The checks below apply only to an actual prepare.
  if (haveSections && haveSectionsFile)
    return Usage("give --sections or --sections-file, not both");
  if (options.keepMarkers && (haveSections || haveSectionsFile))
    return Usage("give --sections or --keep-markers, not both");
  // --force only changes what --drums-to accepts, so alone it is a usage mistake.
  if (options.force && options.drumsTo == 0 && !options.drumsToFree)
    return Usage("--force goes with --drums-to");
  // The file's text goes through the same ParsePlan as --sections, comments and all.
  if (haveSectionsFile) {
    std::vector<uint8_t> text;
    if (prep::ReadInputFile(sectionsFile, text, error) != 0) return Fail(error);
    sections.assign(text.begin(), text.end());
  }
  // Runs before a --sections auto suggestion, so the plan is found with the pickup and meter the
  // music gave.
  if (ask.pickupAuto && PickupFromMusic(input, options, error) != 0) return Fail(error);
  if (haveSections && sections == "auto") {
    prep::Suggestion found;
    std::vector<std::string> notes;
    if (prep::SuggestFile(input, found, error, ask, &notes) != 0) return Fail(error);
    options.plan = found.Plan();
    std::printf("suggested plan: %s\n", prep::SectionsText(found).c_str());
  } else if (haveSections || haveSectionsFile) {
    if (prep::ParsePlan(sections, options.plan, error) != 0) return Fail(error);
  }
  // A folder gets Output.mid inside it; "DIR/" is made when it is missing.
  std::error_code ec;
  // A name ending in "/" is a folder to create; errors are left for the write to report.
  if (output.ends_with('/')) std::filesystem::create_directories(output, ec);
  // "songs/" or an existing folder "songs" becomes songs/Output.mid.
  if (output.ends_with('/') || std::filesystem::is_directory(output, ec))
    output = (std::filesystem::path(output) / "Output.mid").string();
  std::vector<std::string> report;
  // PrepareFile fills `report` with the lines to print on success.
  if (prep::PrepareFile(input, output, options, report, error) != 0) return Fail(error);
  for (const std::string& line : report) std::printf("%s\n", line.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A song of a million events passes through several large buffers one after
  // another: keep freed memory for the next one instead of mapping fresh
  // pages each time.
  mallopt(M_MMAP_THRESHOLD, 512 << 20);
  // In glibc, blocks under 512 MiB then come from the heap rather than their own mapping, and up
  // to 512 MiB freed at the top is kept; outside the sanitizer builds, operator new maps blocks of
  // 1 MiB and more itself, so this governs what still reaches malloc.
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  // bad_alloc from the replaced operator new ends here as a plain failure with exit code 1.
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {  // out of memory, or a library's failure
    return Fail(e.what());
  }
}
