#include "join/game_start.hpp"

#include <system_error>

#include <fmt/format.h>

#include "join/game_launcher.hpp"
#include "join/mod_download.hpp"
#include "platform/stdio.hpp"
#include "platform/text.hpp"
#include "shell/env.hpp"
#include "shell/system_words.hpp"
#include "steam/game_watch.hpp"
#include "steam/local_system.hpp"
#include "steam/steam_call.hpp"

namespace tarnwick::join {
namespace fs = std::filesystem;
namespace {

std::string text_of(const fs::path& p) { return platform::to_utf8_lossy(p.native()); }

std::string test_mode_lines(const LaunchPlan& plan, std::string_view command) {
  std::string out = fmt::format("[test mode] DayZ not started. Command:\n  {}\n", command);
  if (!plan.links.empty()) {
    out += fmt::format("[test mode] links that would be made in {}:\n", text_of(plan.folder / kLinkFolderName));
    for (const auto& link : plan.links) out += fmt::format("  {} -> {}\n", link.name, text_of(link.target));
  }
  return out;
}

}  // namespace

nlohmann::ordered_json to_json(const LaunchResult& r) {
  return {{"started", r.started}, {"dryRun", r.dry_run}, {"command", r.command}, {"usesLinks", r.uses_links}};
}

std::expected<std::uint32_t, std::string> start_game(const LaunchPlan& plan) {
  std::error_code ec;
  if (!fs::is_regular_file(plan.exe, ec))
    return std::unexpected(fmt::format("{} wasn't found in {}", kBattleyeLauncher, text_of(plan.folder)));
  const auto command = game_command(plan);
  if (!command) return std::unexpected(command.error());
  if (!plan.links.empty())
    if (auto made = make_mod_links(plan.folder, plan.links); !made) return std::unexpected(made.error());
  auto pid = start_launcher(*command, plan.folder);
  if (!pid) return std::unexpected(fmt::format(system_words::kGameStartFailed, pid.error()));
  return *pid;
}

GameStartWorld system_game_start_world(mods::ModsState& mods_state) {
  GameStartWorld w;
  w.sources = system_launch_sources(mods_state);
  w.dayz_running = [] { return dayz_running(); };
  w.test_mode = [] { return dry_run_enabled(); };
  w.steam_state = [](SteamKind steam) { return steam_state(local_system(), steam); };
  w.installed_steams = [] { return installed_steams(local_system()); };
  w.program_found = &program_on_path;
  w.print = [](std::string_view text) { (void)platform::write_stderr(text); };
  w.start = [](const LaunchPlan& plan) { return start_game(plan); };
  return w;
}

std::expected<LaunchResult, std::string> launch_game(SteamJobs& guard, const LaunchRequest& request,
                                                     const GameStartWorld& world) {
  // Any registered job refuses, a download still running included.
  if (guard.busy()) return std::unexpected(std::string(kStillClosing));
  if (world.dayz_running()) return std::unexpected(dayz_running_refusal(kRetryPlay));
  auto plan = prepare_launch(guard, request, world.sources);
  if (!plan) return std::unexpected(plan.error());
  const bool uses_links = !plan->links.empty();
  // Steam's limits refuse here, before anything is linked or started.
  const auto command = game_command(*plan);
  if (!command) return std::unexpected(command.error());
  if (world.test_mode()) {
    world.print(test_mode_lines(*plan, command->shown));
    return LaunchResult{false, true, command->shown, uses_links};
  }
  // Without its command the start could only fail, after the links were made.
  if (!world.program_found(command->argv.front()))
    return std::unexpected(steam_command_missing(plan->steam, SteamCallFor::kGame));
  if (auto refused = steam_not_ready(world.steam_state(plan->steam), plan->steam, world.installed_steams(), kRetryPlay))
    return std::unexpected(std::move(*refused));
  if (auto started = world.start(*plan); !started) return std::unexpected(started.error());
  return LaunchResult{true, false, command->shown, uses_links};
}

}  // namespace tarnwick::join
