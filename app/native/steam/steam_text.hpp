#pragma once
// Readers of Steam's own text files, kept apart from the file and process
// access so that they can be tested and fuzzed on their own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// Steam's values as its Linux client keeps them in ~/.steam/registry.vdf.
struct SteamRegistry {
  std::optional<std::uint32_t> pid;
  std::optional<std::uint32_t> active_user;
};
SteamRegistry steam_registry_from_vdf(std::string_view text);

// The "path" lines of a libraryfolders.vdf, in file order.
std::vector<std::string> library_paths_from_vdf(std::string_view text);

// The persona of the first account block in loginusers.vdf whose MostRecent
// is "1", cut to 32 characters.
std::optional<std::string> persona_name(std::string_view loginusers);

}  // namespace tarnwick
