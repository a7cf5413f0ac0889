#pragma once
// The Windows build's words for the system's own parts; see system_words.hpp.
#include <string_view>

namespace tarnwick::system_words {

// {} is the system's error text.
inline constexpr std::string_view kGameStartFailed = "Windows couldn't start DayZ ({}).";
inline constexpr std::string_view kElevationRefused =
    "Windows asked for admin rights to start BattlEye and they weren't given. Press Play again and answer Yes.";
inline constexpr std::string_view kSteamNotStarted = "Windows couldn't start Steam. Open it from the Start menu.";
inline constexpr std::string_view kFileManager = "Explorer";
inline constexpr std::string_view kFileManagerFailed = "Windows couldn't open Explorer.";
inline constexpr std::string_view kCloseRefused =
    "Windows didn't let Tarnwick close DayZ. Close it in Task Manager (DayZ_x64.exe).";
inline constexpr std::string_view kStillClosing =
    "DayZ is still closing. Wait a moment, or close it in Task Manager (DayZ_x64.exe).";
// Between a stopped message and the system's reason.
inline constexpr std::string_view kSystemSaid = " Windows said: ";

}  // namespace tarnwick::system_words
