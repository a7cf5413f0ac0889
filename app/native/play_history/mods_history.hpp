#pragma once
// The answer of mods_history: when each mod and each server was last used,
// read back from DayZ's own logs.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarnwick::play_history {

struct ModLastUse {
  std::uint64_t id = 0;
  std::uint64_t at = 0;  // ms since 1970 of the newest log that loaded the mod
  bool operator==(const ModLastUse&) const = default;
};

struct PlayedServer {
  std::string addr;                 // host:gamePort
  std::uint64_t at = 0;             // ms since 1970 of the newest log that joined it
  std::vector<std::uint64_t> mods;  // what that log loaded, in its order, each once
  bool operator==(const PlayedServer&) const = default;
};

struct ModsHistory {
  std::vector<ModLastUse> mods;       // newest first
  std::vector<PlayedServer> servers;  // newest first, at most 200
  std::uint32_t sessions = 0;         // logs counted
  std::optional<std::uint64_t> since;  // the oldest log's time
  bool operator==(const ModsHistory&) const = default;
};

// {mods: [{id, at}], servers: [{addr, at, mods}], sessions, since}
nlohmann::ordered_json to_json(const ModsHistory& h);

}  // namespace tarnwick::play_history
