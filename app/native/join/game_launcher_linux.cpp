#include "join/game_launcher.hpp"

#include "join/launch_plan.hpp"
#include "platform/process.hpp"

namespace tarnwick::join {
namespace {

constexpr std::string_view kSteamLauncher = "steam";
constexpr std::string_view kAppLaunch = "-applaunch";
constexpr std::string_view kDayzAppIdText = "221100";
// "0 1 1" and "-exe DayZ_x64.exe": what Steam's launch entry adds itself.
constexpr std::size_t kLauncherOwnArgs = 2;

}  // namespace

std::vector<std::string> launcher_argv(const LaunchPlan& plan) {
  std::vector<std::string> argv{std::string(kSteamLauncher), std::string(kAppLaunch), std::string(kDayzAppIdText)};
  for (std::size_t i = kLauncherOwnArgs; i < plan.args.size(); ++i) argv.push_back(plan.args[i]);
  return argv;
}

std::expected<std::uint32_t, std::string> start_launcher(const LaunchPlan& plan) {
  return platform::start_detached({launcher_argv(plan), plan.folder});
}

}  // namespace tarnwick::join
