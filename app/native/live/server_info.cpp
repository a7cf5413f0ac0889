#include "live/server_info.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tarnwick::live {
namespace {

template <typename T>
nlohmann::ordered_json opt(const std::optional<T>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json opt_float(const std::optional<float>& v) {
  return v ? float_json(*v) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json float_json(float value) {
  if (!std::isfinite(value)) return nullptr;
  char buf[32];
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

}  // namespace tarnwick::live
