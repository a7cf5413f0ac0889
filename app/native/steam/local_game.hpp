#pragma once
// One snapshot of the local installation for the interface: the body of the
// commands `local_game` and `steam_client`.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mods/installed_items.hpp"
#include "steam/local_system.hpp"

namespace tarnwick {

struct LocalGame {
  std::optional<std::string> dayz_path;
  std::optional<std::string> game_version;
  std::vector<std::uint64_t> installed_mods;  // ascending
  std::vector<std::uint64_t> outdated_mods;   // ascending
  std::vector<std::uint64_t> damaged_mods;    // ascending
  bool steam_running = false;
  bool steam_signed_in = false;
  std::optional<std::string> persona_name;
  // Whether either Steam is installed (installed_steams: one never started
  // counts), running or not: the welcome tells a Steam that only needs
  // starting from none at all.
  bool steam_installed = false;
  // Whether the Steam that Start Steam starts has never started
  // (first_steam_start): its first start takes minutes.
  bool steam_first_start = false;
};

// The hook that tells which of the installed mods, found in these libraries,
// have damaged files (ascending); the command's is mods::find_damaged_mods.
using DamageCheck = std::function<std::vector<std::uint64_t>(std::span<const std::filesystem::path> libraries,
                                                             const mods::InstalledItems&)>;

// Never fails: a machine without Steam gives nulls, empty lists and false.
// The installed, outdated and damaged mods are those of the Steam holding
// DayZ's libraries (every library's when DayZ is in none); without
// `check_damage` none counts as damaged.
LocalGame local_game_status(const LocalSystem& sys, const DamageCheck& check_damage = {});
LocalGame local_game_status();

// Every member is written; an absent value is null.
nlohmann::ordered_json to_json(const LocalGame& g);

// Command `local_game` (run it on a blocking worker): the snapshot as JSON.
nlohmann::ordered_json local_game(const DamageCheck& check_damage = {});
// Command `steam_client`: Steam's state as JSON {running, signedIn}.
nlohmann::ordered_json steam_client();

}  // namespace tarnwick
