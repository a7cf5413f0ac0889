#pragma once
// The live record of one server, built from its A2S_INFO reply: the payload
// of the event "live", the answer of `live_refresh` and the `info` of a
// server found by address.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vornick/error.hpp"
#include "vornick/reader.hpp"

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

  bool operator==(const ServerInfo&) const = default;
};

inline constexpr std::uint32_t kMaxPing = 9999;
inline constexpr std::size_t kErrorTextChars = 80;

// The JSON number of a 32-bit float in its shortest decimal form (0.1f gives
// 0.1, never the 0.10000000149011612 of the widened double); null when the
// value is not finite.
nlohmann::ordered_json float_json(float value);

// Every member, in the record's order, null for an absent value.
nlohmann::ordered_json to_json(const ServerInfo& info);

// A successful answer: the reply's counts, names and version, the keywords'
// queue, in-game time, accelerations and first-person flag, and the ping in
// whole milliseconds (at most 9999).
ServerInfo build_server_info(std::string key, const vornick::InfoReply& reply, std::chrono::nanoseconds rtt);

// A failed answer: only `key`, `ok` false and the short error text.
ServerInfo failed_server_info(std::string key, const vornick::QueryError& error);

// "timeout", "offline", or the error's message cut to its first 80 characters.
std::string query_error_text(const vornick::QueryError& error);

}  // namespace tarnwick::live
