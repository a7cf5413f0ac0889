#pragma once
// From the page's launch request to a checked plan: the query port settled,
// DayZ found, every mod installed, the password and the in-game name chosen,
// each mod's link named. Nothing is written or started here.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "join/launch_plan.hpp"
#include "join/launch_request.hpp"
#include "join/steam_jobs.hpp"
#include "mods/installed_items.hpp"
#include "profiles/profiles.hpp"
#include "steam/steam_detect.hpp"

namespace tarnwick::mods {
struct ModsState;
}

namespace tarnwick::join {

inline constexpr std::string_view kDayzNotFound = "DayZ wasn't found in your Steam libraries.";
inline constexpr std::string_view kAddressNotQueryPort = "The server's address doesn't match its query port";
inline constexpr std::string_view kQueryPortUnknown = "The server's query port isn't known";
inline constexpr std::string_view kFallbackPlayerName = "Survivor";

// What planning reads of the machine; tests hand in a fake home's libraries
// and leave the keyring alone.
struct LaunchSources {
  std::function<std::vector<SteamLibrary>()> libraries;
  // Which Steam holds DayZ in a library both list (shared_library_holder);
  // asked only then.
  std::function<SteamKind()> shared_holder;
  std::function<std::optional<std::string>(std::string_view key)> saved_password;
  std::function<DayzProfiles()> profiles;
  // Of the installed mods in DayZ's libraries, those whose files are damaged
  // (mods::find_damaged_mods, sharing the scans' walks), ascending.
  std::function<std::vector<std::uint64_t>(std::span<const std::filesystem::path> libraries,
                                           const mods::InstalledItems& items)>
      damaged;
};
LaunchSources system_launch_sources(mods::ModsState& mods_state);

// The query port: the request's when given (and not 0), as long as the key
// doesn't name another; else the key's own port.
std::expected<std::uint16_t, std::string> resolve_query_port(const LaunchRequest& request);

// The player's choice when it is a valid name; else DayZ's own name when it
// is valid and gives nothing away; else "Survivor".
std::string choose_player_name(const std::optional<std::string>& profile,
                               const std::optional<std::string>& dayz_name,
                               std::span<const std::string> private_names);

// The mods are looked for only in the libraries of the Steam that holds
// DayZ: a copy elsewhere counts as not downloaded. One whose files are
// damaged is refused as a missing one is: DayZ would start with what is left.
// The refusal names them ({}: their names from the request, else "Mod {id}",
// each once, in the server's order, joined by ", "), as the page knows the
// server's mods by name and the drawer offers to repair them.
inline constexpr std::string_view kOneModDamaged = "{} has damaged files. Repair it, then press Play again.";
inline constexpr std::string_view kModsDamaged = "{} have damaged files. Repair them, then press Play again.";
std::expected<LaunchPlan, std::string> prepare_launch(SteamJobs& guard, const LaunchRequest& request,
                                                      const LaunchSources& sources);

}  // namespace tarnwick::join
