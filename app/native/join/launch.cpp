#include "join/launch.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "join/link_names.hpp"
#include "join/passwords.hpp"
#include "mods/installed_items.hpp"
#include "mods/mods_scan.hpp"
#include "steam/plain_text.hpp"
#include "steam/steam_detect.hpp"

namespace tarnwick::join {
namespace {

// The key's port: after its last ":", with the text before it equal to the
// address; nothing when either fails.
std::optional<std::uint16_t> key_port(const LaunchRequest& r) {
  const auto colon = r.key.rfind(':');
  if (colon == std::string::npos || std::string_view(r.key).substr(0, colon) != r.ip) return std::nullopt;
  auto port = mods::workshop_id_of_key(std::string_view(r.key).substr(colon + 1));  // "+" and digits
  if (!port || *port > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(*port);
}

// The refusal for damaged mods, naming each once in the server's order.
std::string damaged_refusal(const LaunchRequest& r, std::span<const std::uint64_t> damaged) {
  std::vector<std::string> names;
  std::vector<std::uint64_t> named;
  for (std::size_t i = 0; i < r.mods.size(); ++i) {
    const auto id = r.mods[i];
    if (std::ranges::find(damaged, id) == damaged.end() || std::ranges::find(named, id) != named.end()) continue;
    named.push_back(id);
    const bool has_name = i < r.names.size() && !trim_space(r.names[i]).empty();
    names.push_back(has_name ? std::string(trim_space(r.names[i])) : fmt::format("Mod {}", id));
  }
  return fmt::format(fmt::runtime(names.size() == 1 ? kOneModDamaged : kModsDamaged), fmt::join(names, ", "));
}

}  // namespace

LaunchSources system_launch_sources(mods::ModsState& mods_state) {
  return LaunchSources{[] { return steam_library_list(local_system()); },
                       [] { return shared_library_holder(local_system()); },
                       [](std::string_view key) { return saved_server_password(key); },
                       [] { return read_dayz_profiles(); },
                       [&mods_state](std::span<const std::filesystem::path> libraries,
                                     const mods::InstalledItems& items) {
                         return mods::find_damaged_mods(mods_state, libraries, items);
                       }};
}

std::expected<std::uint16_t, std::string> resolve_query_port(const LaunchRequest& r) {
  const auto from_key = key_port(r);
  if (r.query_port && *r.query_port != 0) {
    if (!from_key || *from_key == 0 || *from_key == *r.query_port) return *r.query_port;
    return std::unexpected(std::string(kAddressNotQueryPort));
  }
  if (from_key && *from_key != 0) return *from_key;
  return std::unexpected(std::string(kQueryPortUnknown));
}

std::string choose_player_name(const std::optional<std::string>& profile, const std::optional<std::string>& dayz_name,
                               std::span<const std::string> private_names) {
  if (profile) {
    const auto chosen = trim_space(*profile);
    if (is_valid_profile_name(chosen)) return std::string(chosen);
  }
  if (dayz_name) {
    const auto own = trim_space(*dayz_name);
    if (is_valid_profile_name(own) && !is_private_name(own, private_names)) return std::string(own);
  }
  return std::string(kFallbackPlayerName);
}

std::expected<LaunchPlan, std::string> prepare_launch(SteamJobs& guard, const LaunchRequest& request,
                                                      const LaunchSources& sources) {
  const auto query_port = resolve_query_port(request);
  if (!query_port) return std::unexpected(query_port.error());
  const auto listed = sources.libraries();
  const auto dayz = find_dayz(listed, sources.shared_holder);
  if (!dayz) return std::unexpected(std::string(kDayzNotFound));
  const auto installed = mods::installed_workshop_items(dayz->libraries);

  std::vector<WantedLink> wanted;
  mods::InstalledItems found;
  std::size_t missing = 0;
  for (std::size_t i = 0; i < request.mods.size(); ++i) {
    const auto id = request.mods[i];
    if (id == 0) continue;
    const auto mod = mods::find_installed_item(installed, id);
    if (!mod) {
      ++missing;
      continue;
    }
    found.emplace(id, installed.at(id));
    std::optional<std::string> name;
    if (i < request.names.size()) name = request.names[i];
    wanted.push_back(WantedLink{id, mod->folder, link_title(guard.title_of(id), name)});
  }
  if (missing > 0)
    return std::unexpected(fmt::format("{} of this server's mods {} downloaded yet.", missing,
                                       missing == 1 ? "isn't" : "aren't"));
  // Only the server's own folders are looked at, each as the scans last saw
  // it or walked again when that found it damaged.
  if (!found.empty()) {
    const auto damaged = sources.damaged(dayz->libraries, found);
    if (!damaged.empty()) return std::unexpected(damaged_refusal(request, damaged));
  }

  std::optional<std::string> password = request.password;
  if (!password || password->empty()) password = sources.saved_password(request.key);
  const DayzProfiles profiles = sources.profiles();

  LaunchInput input;
  input.dayz_folder = dayz->folder;
  input.steam = dayz->holder.steam;
  input.ip = request.ip;
  input.name = choose_player_name(request.options.profile, profiles.player_name, profiles.private_names);
  input.mods = std::move(wanted);
  input.extra = request.options.extra;
  input.window = request.options.window;
  input.no_pause = request.options.no_pause;
  input.password = std::move(password);
  input.game_port = request.game_port;
  input.query_port = *query_port;
  return build_launch_plan(input);
}

}  // namespace tarnwick::join
