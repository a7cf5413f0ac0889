#pragma once
// How DayZ, a Windows program, is started on this platform: how it sees the
// machine's paths, what its mod links are called and how "-mod=" names them,
// the command that starts it, and the texts of a start that fails. Each
// platform has its variant of these in its own *_<platform>.cpp.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "steam/steam_kind.hpp"

namespace tarnwick::join {

struct LaunchPlan;

// The path as text in the game's own form: under Proton the host's root is
// drive Z:, so /home/sam/DayZ reads "Z:\home\sam\DayZ". Nothing for a path
// that isn't valid UTF-8, which the game could not be handed faithfully.
std::optional<std::string> game_path_text(const std::filesystem::path& path);

// One link name per (id, title), in order. Here "@" and the Workshop id in
// base 36 (id_link_name): Steam passes a launch's arguments in a line that
// some of its versions split at spaces and that it can't take beyond about
// 930 characters, so the names are short and hold nothing from outside.
// DayZ shows a mod's own name in the game, not its folder's.
std::vector<std::string> game_link_names(std::span<const std::pair<std::uint64_t, std::string>> mods);

// How "-mod=" names one link, given the DayZ folder as game_path_text shows
// it. Here relative to the game folder ("!tarnwick\@1f9rpq8"): DayZ resolves
// "-mod=" entries against its own folder, as it does "-mod=@CF".
std::string game_mod_path(std::string_view dayz_folder_text, std::string_view link_name);

// What is started for a plan, and the same as the player is shown it.
struct GameCommand {
  std::vector<std::string> argv;  // argv[0] is the program, looked up on PATH
  std::string shown;              // the password as eight asterisks
  bool operator==(const GameCommand&) const = default;
};

// Here Steam starts the game under Proton: "steam -applaunch 221100
// -nolauncher" (with the Flatpak Steam holding DayZ, "flatpak run
// com.valvesoftware.Steam -applaunch 221100 -nolauncher") and the arguments
// the game is to see, which are the plan's command line split as the game
// splits it, without "0 1 1" and "-exe DayZ_x64.exe" (what the Windows
// start hands BattlEye's launcher); shown in POSIX shell quoting, so that it
// can be pasted into a terminal. An error text when Steam can't pass that
// much in one start.
std::expected<GameCommand, std::string> game_command(const LaunchPlan& plan);

// Starts the command detached, in the DayZ folder, from an argument list
// (never through a shell): the process id, or the system's error text.
std::expected<std::uint32_t, std::string> start_launcher(const GameCommand& command,
                                                         const std::filesystem::path& folder);

}  // namespace tarnwick::join
