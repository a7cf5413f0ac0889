#pragma once
// What a server says about itself beyond its live row: the description and
// the Workshop mods it requires, read from its A2S_RULES reply. Answers are
// kept 60 seconds per server address in the live state.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "vornick/reader.hpp"

namespace tarnwick::live {

class LiveState;

struct ModRef {
  std::uint64_t id = 0;  // Workshop item id
  std::string name;
  bool operator==(const ModRef&) const = default;
};

struct ServerDetails {
  std::string key;
  // Absent when the server gives none, or only white space.
  std::optional<std::string> description;
  std::vector<ModRef> mods;
  // Every chunk of the mod list was there, read to its end, with nothing
  // left out for lack of room.
  bool complete = true;
  bool operator==(const ServerDetails&) const = default;
};

inline constexpr std::chrono::seconds kDetailsFreshFor{60};
inline constexpr std::size_t kDetailsCacheLimit = 201;

nlohmann::ordered_json to_json(const ServerDetails& details);

// The details in a server's rules (no mod list: no mods, complete).
ServerDetails details_from_rules(std::string key, const vornick::RulesList& rules);

// The command `server_details`: refused while paused or for a key that is
// neither public nor found by address; a stored answer younger than 60 s
// unless `fresh`; otherwise one paced Rules exchange, stored on success.
asio::awaitable<std::expected<ServerDetails, std::string>> server_details(LiveState& state, std::string key,
                                                                          bool fresh);

}  // namespace tarnwick::live
