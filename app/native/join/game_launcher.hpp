#pragma once
// How DayZ, a Windows program, sees this machine's paths, and how it is
// started here.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::join {

struct LaunchPlan;

// The path as text in the game's own form: under Proton the host's root is
// drive Z:, so /home/sam/DayZ reads "Z:\home\sam\DayZ". Nothing for a path
// that isn't valid UTF-8, which the game could not be handed faithfully.
std::optional<std::string> game_path_text(const std::filesystem::path& path);

// What is started for a plan. Here DayZ runs under Proton, so the Steam
// client starts it: "steam -applaunch 221100" and the plan's arguments
// without "0 1 1" and "-exe DayZ_x64.exe", which Steam's own launch entry
// for DayZ supplies.
std::vector<std::string> launcher_argv(const LaunchPlan& plan);

// Starts `launcher_argv` detached, in the DayZ folder, with an argument list
// (never through a shell): the process id, or the system's error text.
std::expected<std::uint32_t, std::string> start_launcher(const LaunchPlan& plan);

}  // namespace tarnwick::join
