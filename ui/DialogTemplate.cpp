#include "ui/DialogTemplate.h"

#include <array>

#include "ui/ControlIds.h"

namespace {
using K = ControlKind;
constexpr uint32_t kEdge = style::kExStaticEdge;

constexpr std::array<ControlDef, 36> kControls{{
    {ids::kQuit, K::PushButton, "Quit", 184, 115, 51, 15, 0x50000000, 0, "Quit"},
    {ids::kCancel, K::PushButton, "Cancel", 0, 125, 15, 12, 0x40000000, 0, "Cancel"},
    {ids::kQueue, K::DefPushButton, "Queue", 102, 97, 27, 14, 0x58010001, 0, "Queue"},
    {ids::kStatus, K::Edit, "", 7, 6, 229, 14, 0x58800801, 0, "Status"},
    {ids::kLoad, K::PushButton, "Load Output.mid", 7, 115, 92, 15, 0x50000000, 0,
     "Load Output.mid"},
    {ids::kEvents, K::ListBox, "", 7, 20, 92, 66, 0x50A00103, 0, "Events"},
    {ids::kTimeSig, K::Edit, "", 102, 116, 21, 14, 0x58800881, 0, "Time signature"},
    {ids::kTempo, K::Edit, "", 134, 116, 21, 14, 0x58800881, 0, "Tempo"},
    {ids::kDevices, K::ListBox, "", 101, 20, 134, 34, 0x50A00101, 0, "Devices"},
    {ids::kStop, K::PushButton, "Stop", 184, 97, 51, 14, 0x58010000, 0, "Stop"},
    {ids::kMsPerTick, K::Edit, "", 74, 123, 27, 14, 0x48800881, 0, "Milliseconds per tick"},
    {ids::kEnding1, K::RadioButton, "1", 151, 72, 15, 8, 0x50020009, 0, "Ending 1"},
    {ids::kEnding2, K::RadioButton, "2", 171, 72, 15, 8, 0x50020009, 0, "Ending 2"},
    {ids::kEnding3, K::RadioButton, "3", 191, 72, 15, 8, 0x50020009, 0, "Ending 3"},
    {ids::kEnding4, K::RadioButton, "4", 211, 72, 15, 8, 0x50020009, 0, "Ending 4"},
    {ids::kStatic, K::Static, "Ending:", 116, 72, 29, 8, 0x50020002, 0, "Ending:"},
    {ids::kSFill, K::CheckBox, "sFill", 128, 85, 30, 8, 0x58020023, 0, "sFill"},
    {ids::kIntro1, K::RadioButton, "1", 131, 60, 15, 8, 0x50020009, 0, "Intro 1"},
    {ids::kIntro2, K::RadioButton, "2", 151, 60, 15, 8, 0x50020009, 0, "Intro 2"},
    {ids::kIntro3, K::RadioButton, "3", 171, 60, 15, 8, 0x50020009, 0, "Intro 3"},
    {ids::kIntro4, K::RadioButton, "4", 191, 60, 14, 8, 0x50020009, 0, "Intro 4"},
    {ids::kStatic, K::Static, "Intro:", 101, 60, 26, 8, 0x50020002, 0, "Intro:"},
    {ids::kCount, K::Edit, "", 159, 97, 21, 12, 0x50800801, 0, "Count"},
    {ids::kDivision, K::Edit, "", 159, 116, 21, 14, 0x58802881, 0, "Division"},
    {ids::kFx, K::Edit, "", 102, 83, 10, 12, 0x50802081, 0, "Fx"},
    {ids::kStatic, K::Static, "Fx", 114, 85, 10, 8, 0x50020000, 0, "Fx"},
    {ids::kClick, K::CheckBox, "Click", 168, 85, 30, 8, 0x50020023, 0, "Click"},
    {ids::kNoStl, K::CheckBox, "NoStl", 204, 85, 30, 8, 0x58020023, 0, "NoStl"},
    {ids::kStart, K::DefPushButton, "Start", 130, 97, 27, 14, 0x58010001, 0, "Start"},
    {ids::kY, K::PushButton, "Y", 123, 116, 11, 14, 0x48010000, 0, "Y"},
    {ids::kScheduler, K::Scheduler, "", 183, 0, 60, 25, 0x50010000, 0, "Scheduler"},
    {ids::kIntroOn, K::CheckBox, "", 211, 60, 15, 8, 0x50020003, 0, "Intro on"},
    {ids::kRoland, K::RadioButton, "Roland", 7, 100, 40, 10, 0x50020029, kEdge, "Roland"},
    {ids::kYamaha, K::RadioButton, "Yamaha", 51, 100, 47, 10, 0x50020029, kEdge, "Yamaha"},
    {ids::kKorg, K::RadioButton, "Korg", 7, 88, 40, 10, 0x50020029, kEdge, "Korg"},
    {ids::kKorgFill, K::CheckBox, "Korg Fill", 51, 89, 47, 8, 0x50020023, 0, "Korg Fill"},
}};

constexpr DialogDef kDialog{"Quenta Player V110++", 243, 137, "Fixedsys", 8, kControls};
}  // namespace

const DialogDef& MainDialogTemplate() {
  return kDialog;
}
