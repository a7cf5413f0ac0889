#pragma once
// The files of the helper's program that the application needs to know by
// name: a self-update release must carry Valve's library, since the helper
// loads it from beside its own file.
#include <string_view>

namespace vestrel_steam {

#if defined(_WIN32)
inline constexpr std::string_view kSteamworksLibrary = "steam_api64.dll";
#else
inline constexpr std::string_view kSteamworksLibrary = "libsteam_api.so";
#endif

}  // namespace vestrel_steam
