#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "prepare/window/model/PlanEdit.h"

namespace prepwin {

// The plan kept beside a song folder's Output.mid. It is a sections file
// volbren-prepare takes (--sections-file) whose comment lines also name the
// song it was made from, the pickup and the meter, so that opening the folder
// again restores them.
inline constexpr std::string_view kPlanFileName = "sections.txt";

struct FolderPlan {
  std::string song;  // the song file the plan is for
  GridChoice grid;
  std::vector<LaneEntry> plan;
};

// The text of the plan file; each block's reason follows it as a comment.
std::string FolderPlanText(const FolderPlan& plan);
// Reads a plan file's text. Returns 0, or 1 with the reason in `error`.
int ParseFolderPlan(std::string_view text, FolderPlan& plan, std::string& error);
// Reads the plan file of `folder`. Returns 0, or 1 with the reason.
int ReadFolderPlan(const std::string& folder, FolderPlan& plan, std::string& error);
// Writes the plan file into `folder` in one step. Returns 0, or 1 with the reason.
int WriteFolderPlan(const std::string& folder, const FolderPlan& plan, std::string& error);

}  // namespace prepwin
