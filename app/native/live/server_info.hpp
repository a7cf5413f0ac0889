#pragma once
// The live record of one server: the payload of the event "live".
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tarnwick::live {

struct ServerInfo {
  std::string key;
  bool ok = false;
  std::optional<std::string> error;
  std::optional<std::uint32_t> ping;
  std::optional<std::uint32_t> players;
  std::optional<std::uint32_t> max_players;
  std::optional<std::uint32_t> queue;
  std::optional<std::string> time;
  std::optional<float> day_accel;
  std::optional<float> night_accel;
  std::optional<std::string> version;
  std::optional<std::string> name;
  std::optional<std::string> map;
  std::optional<bool> first_person;
  std::optional<bool> password;
};

// The JSON number of a 32-bit float in its shortest decimal form (0.1f gives
// 0.1, never the 0.10000000149011612 of the widened double); null when the
// value is not finite.
nlohmann::ordered_json float_json(float value);

nlohmann::ordered_json to_json(const ServerInfo& info);

}  // namespace tarnwick::live
