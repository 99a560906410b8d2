#pragma once

// Control ids of the main dialog (MainDialogTemplate).
namespace ids {
inline constexpr int kQuit = 1;
inline constexpr int kCancel = 2;
inline constexpr int kQueue = 3;
inline constexpr int kLoad = 4;
inline constexpr int kStart = 5;
inline constexpr int kStop = 6;
inline constexpr int kScheduler = 1000;
inline constexpr int kStatus = 1001;
inline constexpr int kEnding1 = 1002;
inline constexpr int kEvents = 1003;
inline constexpr int kTimeSig = 1004;
inline constexpr int kTempo = 1005;
inline constexpr int kDevices = 1006;
inline constexpr int kMsPerTick = 1007;
inline constexpr int kEnding2 = 1008;
inline constexpr int kEnding3 = 1009;
inline constexpr int kEnding4 = 1010;
inline constexpr int kSFill = 1011;
inline constexpr int kIntro1 = 1012;
inline constexpr int kIntro2 = 1013;
inline constexpr int kIntro3 = 1014;
inline constexpr int kIntro4 = 1015;
inline constexpr int kCount = 1017;
inline constexpr int kDivision = 1018;
inline constexpr int kFx = 1019;
inline constexpr int kClick = 1020;
inline constexpr int kNoStl = 1021;
inline constexpr int kY = 1022;
inline constexpr int kIntroOn = 1023;
inline constexpr int kRoland = 1024;
inline constexpr int kYamaha = 1025;
inline constexpr int kKorg = 1026;
inline constexpr int kKorgFill = 1027;
inline constexpr int kStatic = -1;

inline constexpr int kTimerCountIn = 1;
}  // namespace ids
