#pragma once
// Readers of command arguments: one JSON value into one C++ type, strictly.
// Integers must be JSON integers in range (no sign, fraction or exponent);
// optional values may be missing or null; records are read field by field.
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "join/launch_request.hpp"
#include "report/report_request.hpp"

namespace tarnwick::args {

using Json = nlohmann::json;
template <typename T>
using Read = std::expected<T, std::string>;

std::string describe(const Json& v);  // "a text", "-1", "null", "a BigInt", …

// An object of members, not the shell's mark of a value JSON cannot hold
// (platform::desktop::kNotJsonMember).
bool is_record(const Json& v);

template <typename T>
struct Reader;  // Read<T> read(const Json&)

template <>
struct Reader<std::string> {
  static Read<std::string> read(const Json& v);
};
template <>
struct Reader<bool> {
  static Read<bool> read(const Json& v);
};

Read<std::uint64_t> read_unsigned(const Json& v, std::uint64_t max, std::string_view type_name);

template <typename T>
constexpr std::string_view unsigned_name() {
  if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  else return "u64";
}

template <typename T>
  requires(std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::uint64_t>)
struct Reader<T> {
  static Read<T> read(const Json& v) {
    auto n = read_unsigned(v, std::numeric_limits<T>::max(), unsigned_name<T>());
    if (!n) return std::unexpected(n.error());
    return static_cast<T>(*n);
  }
};

template <typename T>
struct Reader<std::vector<T>> {
  static Read<std::vector<T>> read(const Json& v) {
    if (!v.is_array()) return std::unexpected("expected a list, found " + describe(v));
    std::vector<T> out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      auto e = Reader<T>::read(v[i]);
      if (!e) return std::unexpected("element " + std::to_string(i) + ": " + e.error());
      out.push_back(std::move(*e));
    }
    return out;
  }
};

template <typename T>
struct Reader<std::optional<T>> {
  static Read<std::optional<T>> read(const Json& v) {
    if (v.is_null()) return std::optional<T>{};
    auto e = Reader<T>::read(v);
    if (!e) return std::unexpected(e.error());
    return std::optional<T>(std::move(*e));
  }
};

template <>
struct Reader<join::WantedMod> {
  static Read<join::WantedMod> read(const Json& v);
};
template <>
struct Reader<join::LaunchOptions> {
  static Read<join::LaunchOptions> read(const Json& v);
};
template <>
struct Reader<join::LaunchRequest> {
  static Read<join::LaunchRequest> read(const Json& v);
};
template <>
struct Reader<report::ReportRequest> {
  static Read<report::ReportRequest> read(const Json& v);
};

template <typename T>
inline constexpr bool kIsOptional = false;
template <typename T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

// One member of an object: a missing member is none for optional types and
// an error otherwise.
template <typename T>
Read<T> member(const Json& object, std::string_view key) {
  auto it = is_record(object) ? object.find(key) : object.end();
  if (!is_record(object) || it == object.end()) {
    if constexpr (kIsOptional<T>) return T{};
    else return std::unexpected(std::string("missing required key ") + std::string(key));
  }
  return Reader<T>::read(*it);
}

// The values of a record's fields in declared order, from an object by key
// or from an array by position (at least `min_elements` of them); null
// pointers for fields that are missing. Complaints name the shape ("expected
// struct WantedMod, found a text", "invalid length 0, expected struct
// WantedMod with 2 elements").
Read<std::vector<const Json*>> record_values(const Json& v, std::string_view name,
                                             std::span<const std::string_view> keys, std::size_t min_elements);

// One field from `record_values`: missing, it is none for optional types and
// "missing field `key`" otherwise; present, it must be readable.
template <typename T>
bool record_field(const Json* v, std::string_view key, T& out, std::string& err) {
  if (!v) {
    if constexpr (kIsOptional<T>) return true;
    err = "missing field `" + std::string(key) + "`";
    return false;
  }
  auto r = Reader<T>::read(*v);
  if (!r) {
    err = "field `" + std::string(key) + "`: " + r.error();
    return false;
  }
  out = std::move(*r);
  return true;
}

// A field whose absence keeps its default; present, it must be readable
// (null included: only optional fields take null).
template <typename T>
bool defaulted_field(const Json* v, std::string_view key, T& out, std::string& err) {
  return !v || record_field(v, key, out, err);
}

}  // namespace tarnwick::args
