#pragma once
// The last native step of a join: refuse while a Steam job runs or DayZ
// already runs, plan the start, then either show what would run (test mode)
// or, once the Steam that holds DayZ can be called and runs, make the mod
// links and start DayZ. The password reaches only the
// started program's arguments: every shown command masks it.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "join/launch.hpp"
#include "join/launch_plan.hpp"
#include "join/launch_request.hpp"
#include "join/steam_jobs.hpp"
#include "steam/steam_detect.hpp"

namespace tarnwick::join {

struct LaunchResult {
  bool started = false;  // DayZ's launcher was started
  bool dry_run = false;  // test mode: nothing started, no link made
  std::string command;   // as shown, password masked
  bool uses_links = false;
  bool operator==(const LaunchResult&) const = default;
};
// {started, dryRun, command, usesLinks}
nlohmann::ordered_json to_json(const LaunchResult& r);

// Makes the links and starts DayZ's launcher: its process id (0 when none is
// known), or the error text.
std::expected<std::uint32_t, std::string> start_game(const LaunchPlan& plan);

struct GameStartWorld {
  LaunchSources sources;
  std::function<bool()> dayz_running;
  std::function<bool()> test_mode;
  // The state of the Steam the plan starts the game with, and which Steams
  // are installed.
  std::function<SteamState(SteamKind)> steam_state;
  std::function<SteamPair()> installed_steams;
  // Whether a program of that name is on PATH (the start's argv[0]).
  std::function<bool(std::string_view program)> program_found;
  std::function<void(std::string_view)> print;  // test-mode lines, to standard error
  std::function<std::expected<std::uint32_t, std::string>(const LaunchPlan&)> start;
};
GameStartWorld system_game_start_world(mods::ModsState& mods_state);

std::expected<LaunchResult, std::string> launch_game(SteamJobs& guard, const LaunchRequest& request,
                                                     const GameStartWorld& world);

}  // namespace tarnwick::join
