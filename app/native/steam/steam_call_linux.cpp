#include "steam/steam_call.hpp"

#include <fmt/format.h>

#include "steam/steam_detect.hpp"

namespace tarnwick {
namespace {

// The Flathub Steam is reached through its own entry point. Its maintainers
// advise against "--command=steam", which skips the work-arounds that entry
// point does (flathub/com.valvesoftware.Steam #641). Whether a call through it
// reaches a client that already runs, the public record doesn't settle: DayZ
// launchers report -applaunch starting the game through a running client,
// other reports a second client opening (#1298, #1300).
constexpr std::string_view kFlatpakRun = "run";
// The Steam client takes its own links as an argument; a running client
// hands them to itself and comes to the front.
constexpr std::string_view kSteamMainWindow = "steam://open/main";
// {} what it would start, {} what to do then.
constexpr std::string_view kNoSteamCommand =
    "Tarnwick can't find the steam command to start {} with. Install Steam from your distribution's "
    "packages (or make sure steam is on your PATH), then {}.";
// {} what the Flatpak Steam holds when it starts the game, {} what to do then.
constexpr std::string_view kNoFlatpakCommand =
    "Tarnwick can't find the flatpak command that starts the Flatpak Steam{}. Make sure Flatpak is installed, "
    "then {}.";

}  // namespace

std::vector<std::string> steam_call(SteamKind steam) {
  if (steam == SteamKind::kFlatpak)
    return {std::string(steam_program(steam)), std::string(kFlatpakRun), std::string(kFlatpakSteamId)};
  return {std::string(steam_program(steam))};
}

std::string steam_command_missing(SteamKind steam, SteamCallFor what) {
  const bool game = what == SteamCallFor::kGame;
  const std::string_view then = game ? kRetryPlay : kRetryStartSteam;
  if (steam == SteamKind::kFlatpak)
    return fmt::format(kNoFlatpakCommand, game ? ", which holds DayZ" : "", then);
  return fmt::format(kNoSteamCommand, game ? "DayZ" : "Steam", then);
}

SteamKind steam_to_start(std::optional<SteamKind> holder, SteamPair installed,
                         const std::function<bool(std::string_view program)>& program_found) {
  if (holder) return *holder;
  if (installed.flatpak && !installed.native) return SteamKind::kFlatpak;
  if (installed.flatpak && !program_found(steam_program(SteamKind::kNative)) &&
      program_found(steam_program(SteamKind::kFlatpak)))
    return SteamKind::kFlatpak;
  return SteamKind::kNative;
}

std::expected<std::vector<std::string>, std::string> steam_start_command(
    std::optional<SteamKind> holder, SteamPair installed,
    const std::function<bool(std::string_view program)>& program_found) {
  const SteamKind steam = steam_to_start(holder, installed, program_found);
  auto argv = steam_call(steam);
  if (!program_found(argv.front())) return std::unexpected(steam_command_missing(steam, SteamCallFor::kClient));
  argv.emplace_back(kSteamMainWindow);
  return argv;
}

std::expected<std::vector<std::string>, std::string> steam_start_command(const LocalSystem& machine) {
  const LocalSystem sys = reading_processes_once(machine);
  return steam_start_command(steam_of(dayz_steam(sys)), installed_steams(sys), [&sys](std::string_view program) {
    return sys.program_found && sys.program_found(program);
  });
}

bool first_steam_start(const LocalSystem& sys, std::optional<SteamKind> holder, SteamPair installed) {
  if (!installed.native && !installed.flatpak) return false;
  const SteamKind steam = steam_to_start(holder, installed, [&sys](std::string_view program) {
    return sys.program_found && sys.program_found(program);
  });
  return !steam_root(sys, steam).has_value();
}

}  // namespace tarnwick
