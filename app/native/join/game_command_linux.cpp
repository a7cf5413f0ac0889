#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "join/game_launcher.hpp"
#include "join/launch_plan.hpp"
#include "join/windows_command_line.hpp"
#include "steam/steam_call.hpp"

namespace tarnwick::join {
namespace {

constexpr std::string_view kAppLaunch = "-applaunch";
constexpr std::string_view kDayzAppIdText = "221100";
// DayZ's Steam entry starts its own launcher unless this is among the game's
// arguments.
constexpr std::string_view kNoLauncher = "-nolauncher";
// The plan's first two arguments, "0 1 1" and "-exe DayZ_x64.exe", are what
// the Windows start hands BattlEye's launcher DayZ_BE.exe, which it starts
// itself. Here Steam starts the game, and Steam's own entry for DayZ decides
// what it runs; with -nolauncher it starts the game client. Whether that
// entry passes those two, or anything else, the public record doesn't say;
// they are left out here.
constexpr std::size_t kBattleyeArgs = 2;
// Steam for Linux stops answering every launch call, until it is restarted,
// once one call's arguments pass about 930 characters; the arguments after
// the app id stay below this.
constexpr std::size_t kMaxSteamArgsChars = 900;
constexpr std::string_view kPasswordOption = "-password=";
constexpr std::string_view kMaskedPassword = "-password=********";
constexpr std::string_view kTooManyMods = "This server needs {} mods, more than Steam can pass to DayZ in one start.";
constexpr std::string_view kExtraTooLong =
    "Extra launch options: That's more than Steam can pass to DayZ in one start. Shorten them.";

// As the arguments stand in Steam's line: joined by single spaces.
std::size_t joined_size(std::span<const std::string> args) {
  std::size_t n = args.empty() ? 0 : args.size() - 1;
  for (const auto& a : args) n += a.size();
  return n;
}

bool shell_safe(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_@+=:,./-").find(c) != std::string_view::npos;
}

// One word of a POSIX shell command line that stands for `arg` exactly.
std::string shell_word(std::string_view arg) {
  if (!arg.empty() && std::ranges::all_of(arg, shell_safe)) return std::string(arg);
  std::string out = "'";
  for (char c : arg) out += c == '\'' ? std::string_view("'\\''") : std::string_view(&c, 1);
  return out + "'";
}

}  // namespace

std::expected<GameCommand, std::string> game_command(const LaunchPlan& plan) {
  std::vector<std::string> game_args{std::string(kNoLauncher)};
  if (plan.args.size() > kBattleyeArgs) {
    const std::vector<std::string> line(plan.args.begin() + kBattleyeArgs, plan.args.end());
    for (auto& a : split_windows_command_line(fmt::format("{}", fmt::join(line, " "))))
      game_args.push_back(std::move(a));
  }
  if (const std::size_t size = joined_size(game_args); size >= kMaxSteamArgsChars) {
    const auto extra = split_windows_command_line(plan.extra);
    const std::size_t extra_size = extra.empty() ? 0 : joined_size(extra) + 1;
    if (!plan.links.empty() && size - extra_size >= kMaxSteamArgsChars)
      return std::unexpected(fmt::format(kTooManyMods, plan.links.size()));
    return std::unexpected(std::string(kExtraTooLong));
  }

  GameCommand command;
  command.argv = steam_call(plan.steam);
  command.argv.insert(command.argv.end(), {std::string(kAppLaunch), std::string(kDayzAppIdText)});
  command.argv.insert(command.argv.end(), game_args.begin(), game_args.end());
  std::vector<std::string> shown;
  for (const auto& a : command.argv)
    shown.push_back(shell_word(a.starts_with(kPasswordOption) ? kMaskedPassword : std::string_view(a)));
  command.shown = fmt::format("{}", fmt::join(shown, " "));
  return command;
}

}  // namespace tarnwick::join
