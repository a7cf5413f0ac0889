#include "steam/local_game.hpp"

#include <algorithm>

#include "mods/installed_items.hpp"
#include "platform/text.hpp"
#include "steam/steam_call.hpp"
#include "steam/steam_detect.hpp"

namespace tarnwick {
namespace {

nlohmann::ordered_json or_null(const std::optional<std::string>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

}  // namespace

LocalGame local_game_status(const LocalSystem& machine, const DamageCheck& check_damage) {
  const LocalSystem sys = reading_processes_once(machine);
  LocalGame g;
  const auto listed = steam_library_list(sys);
  const auto dayz = find_dayz(listed, [&sys] { return shared_library_holder(sys); });
  const std::optional<SteamKind> holder = dayz ? std::optional(dayz->holder.steam) : std::nullopt;
  if (dayz) {
    g.game_version = game_version(dayz->folder / kDayzExe);
    g.dayz_path = platform::to_utf8_lossy(dayz->folder.native());
  }
  // The page decides from these which of a server's mods a join still needs,
  // so with DayZ found they are the holding Steam's alone, as the join's.
  const auto join_libraries = dayz_libraries(listed, holder);
  const auto items = mods::installed_workshop_items(join_libraries);
  for (const auto& [id, item] : items) {
    g.installed_mods.push_back(id);
    if (item.acf && mods::item_outdated(*item.acf)) g.outdated_mods.push_back(id);
  }
  // A mod whose files are damaged needs a download as much as a missing one.
  if (check_damage) g.damaged_mods = check_damage(join_libraries, items);
  // The map has no order; the lists go out in ascending ids.
  std::ranges::sort(g.installed_mods);
  std::ranges::sort(g.outdated_mods);

  // The account that plays is the one signed in to the Steam holding DayZ.
  std::optional<std::filesystem::path> root = holder ? steam_root(sys, *holder) : steam_path(sys);
  if (!root && !listed.empty()) root = listed.front().path;
  if (root)
    if (auto text = read_utf8_file(*root / "config" / "loginusers.vdf"))
      g.persona_name = persona_name(*text);

  const SteamState st = steam_state(sys, holder);
  g.steam_running = st.running;
  g.steam_signed_in = st.signed_in;
  const SteamPair installed = installed_steams(sys);
  g.steam_installed = installed.native || installed.flatpak;
  g.steam_first_start = first_steam_start(sys, holder, installed);
  return g;
}
LocalGame local_game_status() { return local_game_status(local_system()); }

nlohmann::ordered_json to_json(const LocalGame& g) {
  return {{"dayzPath", or_null(g.dayz_path)},
          {"gameVersion", or_null(g.game_version)},
          {"installedMods", g.installed_mods},
          {"outdatedMods", g.outdated_mods},
          {"damagedMods", g.damaged_mods},
          {"steamRunning", g.steam_running},
          {"steamSignedIn", g.steam_signed_in},
          {"personaName", or_null(g.persona_name)},
          {"steamInstalled", g.steam_installed},
          {"steamFirstStart", g.steam_first_start}};
}

nlohmann::ordered_json local_game(const DamageCheck& check_damage) {
  return to_json(local_game_status(local_system(), check_damage));
}

nlohmann::ordered_json steam_client() { return to_json(steam_state()); }

}  // namespace tarnwick
