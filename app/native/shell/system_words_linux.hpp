#pragma once
// The Linux build's words for the system's own parts; see system_words.hpp.
#include <string_view>

namespace tarnwick::system_words {

// {} is the system's error text.
inline constexpr std::string_view kGameStartFailed = "Couldn't start DayZ ({}).";
inline constexpr std::string_view kSteamNotStarted = "Couldn't start Steam. Open it from your applications menu.";
inline constexpr std::string_view kFileManager = "the file manager";
inline constexpr std::string_view kFileManagerFailed = "Couldn't open the file manager.";
inline constexpr std::string_view kCloseRefused =
    "The system didn't let Tarnwick close DayZ. Close it in your system monitor (DayZ_x64.exe).";
inline constexpr std::string_view kStillClosing =
    "DayZ is still closing. Wait a moment, or close it in your system monitor (DayZ_x64.exe).";
// Between a stopped message and the system's reason.
inline constexpr std::string_view kSystemSaid = " The system said: ";

}  // namespace tarnwick::system_words
