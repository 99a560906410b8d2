#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The main dialog as data: the Qt layer builds the window from it.
enum class ControlKind {
  PushButton,
  DefPushButton,
  RadioButton,
  CheckBox,
  Edit,
  ListBox,
  Static,
  Scheduler,  // where the scheduling control sits
};

// Window style bits used by the template.
namespace style {
inline constexpr uint32_t kVisible = 0x10000000;
inline constexpr uint32_t kDisabled = 0x08000000;
inline constexpr uint32_t kTabStop = 0x00010000;
inline constexpr uint32_t kGroup = 0x00020000;
inline constexpr uint32_t kEsCenter = 0x0001;
inline constexpr uint32_t kEsNumber = 0x2000;
inline constexpr uint32_t kEsReadOnly = 0x0800;
inline constexpr uint32_t kEsAutoHScroll = 0x0080;
inline constexpr uint32_t kSsRight = 0x0002;
inline constexpr uint32_t kBsLeftText = 0x0020;
inline constexpr uint32_t kLbsSort = 0x0002;
inline constexpr uint32_t kExStaticEdge = 0x00020000;
}  // namespace style

struct ControlDef {
  int id;
  ControlKind kind;
  std::string_view caption;
  int x, y, w, h;  // dialog units
  uint32_t style;
  uint32_t exStyle;
  std::string_view accessibleName;

  bool visible() const { return (style & style::kVisible) != 0; }
  bool disabled() const { return (style & style::kDisabled) != 0; }
  bool tabStop() const { return (style & style::kTabStop) != 0; }
};

struct DialogDef {
  std::string_view caption;
  int width, height;  // dialog units
  std::string_view fontFace;
  int fontPoints;
  std::span<const ControlDef> controls;  // creation, tab and overlap order
};

const DialogDef& MainDialogTemplate();

// Where a minimised window draws its icon: centred, divisions toward zero.
struct IconPos {
  int x, y;
};
constexpr IconPos CentreIcon(int clientW, int clientH, int iconW, int iconH) {
  return {(clientW - iconW + 1) / 2, (clientH - iconH + 1) / 2};
}
