/*
 * Turns the outcome of an info query into one flat record and that record into JSON. A reply goes
 * through build_server_info, which adds the values found in its keywords, and a failed query
 * through failed_server_info, which leaves the measurements unset. Both end in to_json, so a
 * reader gets the same keys either way.
 */
#include "live/server_info.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "platform/text.hpp"

namespace tarnwick::live {
namespace {

template <typename T>
nlohmann::ordered_json opt(const std::optional<T>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json opt_float(const std::optional<float>& v) {
  return v ? float_json(*v) : nlohmann::ordered_json(nullptr);
}

// The first `chars` characters (code points; an invalid piece counts as one).
std::string cut_to_chars(std::string_view text, std::size_t chars) {
  // `i` moves by whole code points, so the cut does not fall inside a multi-byte character. A text
  // shorter than `chars` comes back whole.
  std::size_t i = 0;
  for (std::size_t n = 0; n < chars && i < text.size(); ++n) platform::next_code_point(text, i);
  return std::string(text.substr(0, i));
}

}  // namespace

nlohmann::ordered_json float_json(float value) {
  // JSON has no number for infinity or NaN.
  if (!std::isfinite(value)) return nullptr;
  char buf[32];
  // Without a precision, to_chars writes the shortest text that reads back as the same float,
  // which leaves ample room in 32 bytes. It adds no terminator, and strtod needs one.
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  *res.ptr = '\0';
  // The double nearest the float's shortest text prints as that same text:
  // it has at most nine significant digits, well inside a double's fifteen.
  return std::strtod(buf, nullptr);
}

nlohmann::ordered_json to_json(const ServerInfo& info) {
  nlohmann::ordered_json j;
  j["key"] = info.key;
  j["ok"] = info.ok;
  j["error"] = opt(info.error);
  j["ping"] = opt(info.ping);
  j["players"] = opt(info.players);
  j["maxPlayers"] = opt(info.max_players);
  j["queue"] = opt(info.queue);
  j["time"] = opt(info.time);
  j["dayAccel"] = opt_float(info.day_accel);
  j["nightAccel"] = opt_float(info.night_accel);
  j["version"] = opt(info.version);
  j["name"] = opt(info.name);
  j["map"] = opt(info.map);
  j["firstPerson"] = opt(info.first_person);
  j["password"] = opt(info.password);
  return j;
}

ServerInfo build_server_info(std::string key, const vornick::InfoReply& reply, std::chrono::nanoseconds rtt) {
  const auto keywords = vornick::parse_keywords(reply.keywords.value_or(""));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(rtt).count();
  ServerInfo info;
  info.key = std::move(key);
  info.ok = true;
  // Clamped while still 64 bits wide, so that a huge count cannot wrap in the narrower type: 30.9
  // ms gives 30, 12,000 ms gives 9999, and a negative time gives 0.
  info.ping = ms < 0 ? 0u : static_cast<std::uint32_t>(std::min<std::int64_t>(ms, kMaxPing));
  info.players = reply.players;
  info.max_players = reply.max_players;
  info.queue = keywords.queue;
  // Both parts are padded to two digits, so hour 7 and minute 5 give "07:05".
  if (keywords.time) info.time = fmt::format("{:02}:{:02}", keywords.time->hour, keywords.time->minute);
  info.day_accel = keywords.day_accel;
  info.night_accel = keywords.night_accel;
  info.version = reply.version;
  info.name = reply.name;
  info.map = reply.map;
  info.first_person = keywords.no3rd;
  info.password = reply.visibility;
  return info;
}

ServerInfo failed_server_info(std::string key, const vornick::QueryError& error) {
  ServerInfo info;
  info.key = std::move(key);
  info.error = query_error_text(error);
  return info;
}

std::string query_error_text(const vornick::QueryError& error) {
  switch (error.kind()) {
    case vornick::QueryError::Kind::TimedOut:
      return "timeout";
    case vornick::QueryError::Kind::Offline:
      return "offline";
    default:
      return cut_to_chars(error.message(), kErrorTextChars);
  }
}

}  // namespace tarnwick::live
