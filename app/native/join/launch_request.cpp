// The readers of the join commands' records. Complaints name the missing
// field ("missing field `id`") or the expected shape ("expected struct
// WantedMod, found a text", "invalid length 0, expected struct WantedMod with
// 2 elements"); the dispatcher wraps them in its text for a bad argument.
#include <array>
#include <span>

#include <fmt/format.h>

#include "join/launch_request.hpp"
#include "shell/args.hpp"

namespace tarnwick::args {
namespace {

// The values of a record's fields in declared order, from an object by key
// or from an array by position; null pointers for fields that are missing.
Read<std::vector<const Json*>> record_values(const Json& v, std::string_view name,
                                             std::span<const std::string_view> keys, std::size_t min_elements) {
  std::vector<const Json*> values(keys.size(), nullptr);
  if (is_record(v)) {
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (auto it = v.find(keys[i]); it != v.end()) values[i] = &*it;
    return values;
  }
  if (v.is_array()) {
    if (v.size() < min_elements || v.size() > keys.size())
      return std::unexpected(
          fmt::format("invalid length {}, expected struct {} with {} elements", v.size(), name, keys.size()));
    for (std::size_t i = 0; i < v.size(); ++i) values[i] = &v[i];
    return values;
  }
  return std::unexpected(fmt::format("expected struct {}, found {}", name, describe(v)));
}

template <typename T>
bool required(const Json* v, std::string_view key, T& out, std::string& err) {
  if (!v) {
    err = fmt::format("missing field `{}`", key);
    return false;
  }
  auto r = Reader<T>::read(*v);
  if (!r) {
    err = fmt::format("field `{}`: {}", key, r.error());
    return false;
  }
  out = std::move(*r);
  return true;
}

// A field whose absence gives its default; present, it must be readable
// (null included: only optional fields take null).
template <typename T>
bool defaulted(const Json* v, std::string_view key, T& out, std::string& err) {
  return !v || required(v, key, out, err);
}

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
  if (!required((*f)[0], "id", m.id, err) || !defaulted((*f)[1], "size", m.size, err)) return std::unexpected(err);
  return m;
}

Read<join::LaunchOptions> Reader<join::LaunchOptions>::read(const Json& v) {
  auto f = record_values(v, "LaunchOptions", kOptionsKeys, 3);
  if (!f) return std::unexpected(f.error());
  join::LaunchOptions o;
  std::string err;
  if (!defaulted((*f)[0], "profile", o.profile, err) || !required((*f)[1], "window", o.window, err) ||
      !required((*f)[2], "noPause", o.no_pause, err) || !defaulted((*f)[3], "extra", o.extra, err))
    return std::unexpected(err);
  return o;
}

Read<join::LaunchRequest> Reader<join::LaunchRequest>::read(const Json& v) {
  auto f = record_values(v, "LaunchRequest", kRequestKeys, kRequestKeys.size());
  if (!f) return std::unexpected(f.error());
  join::LaunchRequest r;
  std::string err;
  const auto& x = *f;
  if (!required(x[0], "key", r.key, err) || !required(x[1], "ip", r.ip, err) ||
      !required(x[2], "gamePort", r.game_port, err) || !defaulted(x[3], "queryPort", r.query_port, err) ||
      !required(x[4], "mods", r.mods, err) || !defaulted(x[5], "names", r.names, err) ||
      !defaulted(x[6], "password", r.password, err) || !required(x[7], "options", r.options, err))
    return std::unexpected(err);
  return r;
}

}  // namespace tarnwick::args
