#pragma once

// Status texts of the Queue command.
namespace compiler_text {
inline constexpr const char* kBusy = "...";
inline constexpr const char* kReady = "Ready";
inline constexpr const char* kBadItem = "Error 01: Bad Item in m_ListEvn";
inline constexpr const char* kBadKind = "Error 02: Bad Item in m_ListEvn";
inline constexpr const char* kTooManyMarkers = "Error 03: MsTagCount >= MsTagMaxCn";
inline constexpr const char* kBadDrumDataFormat = "BadDrData <%d>";
inline constexpr const char* kUntimeable = "Error 04: No tempo, division or time signature";
}  // namespace compiler_text

// What a compiler step returns; the Queue command turns a failure into its
// status text.
enum class CompileResult { Ok, BadItem, BadKind, BadDrumData, TooManyMarkers };
