#pragma once
// How a program outside Steam reaches a Steam client: the command that hands
// a call to each Steam, and which Steam the player's "Start Steam" opens.
// Each platform has its variant in its own *_<platform>.cpp.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "steam/local_system.hpp"
#include "steam/steam_kind.hpp"

namespace tarnwick {

// The program and the first arguments that hand the rest of a call to that
// Steam's client; the program is looked up on PATH.
std::vector<std::string> steam_call(SteamKind steam);

// What a refusal tells the player to do again once its cause is mended:
// press again the button that was pressed. Play for a join; Start Steam,
// which the welcome offers; the Mods page's actions are several, so there
// just try again.
inline constexpr std::string_view kRetryPlay = "press Play again";
inline constexpr std::string_view kRetryStartSteam = "press Start Steam again";
inline constexpr std::string_view kRetryOnModsPage = "try again";

// What a call through steam_call starts: DayZ (Play) or the client itself
// (Start Steam).
enum class SteamCallFor { kGame, kClient };
// The answer when that Steam's command isn't on PATH: which command is
// missing and what to do.
std::string steam_command_missing(SteamKind steam, SteamCallFor what);

// Which Steam Start Steam starts: the Steam that holds DayZ, or with DayZ in
// no library the Steam that is installed, the native one first (with both
// installed, the Flatpak one when only its command is at hand).
SteamKind steam_to_start(std::optional<SteamKind> dayz_holder, SteamPair installed,
                         const std::function<bool(std::string_view program)>& program_found);
// What Start Steam runs: Steam's main-window link handed to that Steam. With
// no command for it, the text that names the missing command.
std::expected<std::vector<std::string>, std::string> steam_start_command(
    std::optional<SteamKind> dayz_holder, SteamPair installed,
    const std::function<bool(std::string_view program)>& program_found);
// The same on the machine: the Steam that holds DayZ, the Steams installed
// there (installed_steams, which counts a Steam that has yet to start) and
// the commands on its PATH.
std::expected<std::vector<std::string>, std::string> steam_start_command(const LocalSystem& sys);
// Whether Start Steam would start a Steam that has never started: it has no
// folder of its own yet, which it makes on its first start, where it sets
// itself up and fetches its client first (minutes, where a Steam that ran
// before shows within seconds). False with no Steam installed.
bool first_steam_start(const LocalSystem& sys, std::optional<SteamKind> dayz_holder, SteamPair installed);

}  // namespace tarnwick
