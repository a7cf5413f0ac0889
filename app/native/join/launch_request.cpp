// The readers of the join commands' records. Complaints name the missing
// field ("missing field `id`") or the expected shape ("expected struct
// WantedMod, found a text", "invalid length 0, expected struct WantedMod with
// 2 elements"); the dispatcher wraps them in its text for a bad argument.
#include <array>

#include "join/launch_request.hpp"
#include "shell/args.hpp"

namespace tarnwick::args {
namespace {

constexpr std::array<std::string_view, 2> kWantedModKeys = {"id", "size"};
constexpr std::array<std::string_view, 4> kOptionsKeys = {"profile", "window", "noPause", "extra"};
constexpr std::array<std::string_view, 8> kRequestKeys = {"key",  "ip",    "gamePort", "queryPort",
                                                          "mods", "names", "password", "options"};

}  // namespace

Read<join::WantedMod> Reader<join::WantedMod>::read(const Json& v) {
  auto f = record_values(v, "WantedMod", kWantedModKeys, 1);
  if (!f) return std::unexpected(f.error());
  join::WantedMod m;
  std::string err;
  if (!record_field((*f)[0], "id", m.id, err) || !defaulted_field((*f)[1], "size", m.size, err)) return std::unexpected(err);
  return m;
}

Read<join::LaunchOptions> Reader<join::LaunchOptions>::read(const Json& v) {
  auto f = record_values(v, "LaunchOptions", kOptionsKeys, 3);
  if (!f) return std::unexpected(f.error());
  join::LaunchOptions o;
  std::string err;
  if (!defaulted_field((*f)[0], "profile", o.profile, err) || !record_field((*f)[1], "window", o.window, err) ||
      !record_field((*f)[2], "noPause", o.no_pause, err) || !defaulted_field((*f)[3], "extra", o.extra, err))
    return std::unexpected(err);
  return o;
}

Read<join::LaunchRequest> Reader<join::LaunchRequest>::read(const Json& v) {
  auto f = record_values(v, "LaunchRequest", kRequestKeys, kRequestKeys.size());
  if (!f) return std::unexpected(f.error());
  join::LaunchRequest r;
  std::string err;
  const auto& x = *f;
  if (!record_field(x[0], "key", r.key, err) || !record_field(x[1], "ip", r.ip, err) ||
      !record_field(x[2], "gamePort", r.game_port, err) || !defaulted_field(x[3], "queryPort", r.query_port, err) ||
      !record_field(x[4], "mods", r.mods, err) || !defaulted_field(x[5], "names", r.names, err) ||
      !defaulted_field(x[6], "password", r.password, err) || !record_field(x[7], "options", r.options, err))
    return std::unexpected(err);
  return r;
}

}  // namespace tarnwick::args
