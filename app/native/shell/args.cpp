#include "shell/args.hpp"

#include <fmt/format.h>

#include "platform/desktop/shell.hpp"

namespace tarnwick::args {

bool is_record(const Json& v) {
  return v.is_object() && !(v.size() == 1 && v.contains(platform::desktop::kNotJsonMember));
}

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

std::string describe(const Json& v) {
  if (v.is_object() && !is_record(v)) {
    const auto& kind = v.begin().value();
    if (kind == "bigint") return "a BigInt";
    if (kind == "non-finite") return "a number that isn't finite";
    if (kind == "undefined") return "undefined";
    if (kind == "function") return "a function";
    if (kind == "symbol") return "a symbol";
    return "an unreadable value";
  }
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    case Json::value_t::string: return "a text";
    case Json::value_t::array: return "a list";
    case Json::value_t::object: return "an object";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return v.dump();
    default: return "an unreadable value";
  }
}

Read<std::string> Reader<std::string>::read(const Json& v) {
  if (!v.is_string()) return std::unexpected("expected a text, found " + describe(v));
  return v.get<std::string>();
}

Read<bool> Reader<bool>::read(const Json& v) {
  if (!v.is_boolean()) return std::unexpected("expected true or false, found " + describe(v));
  return v.get<bool>();
}

Read<std::uint64_t> read_unsigned(const Json& v, std::uint64_t max, std::string_view type_name) {
  auto refuse = [&] {
    return std::unexpected(fmt::format("expected {} (a whole number from 0 to {}), found {}", type_name, max,
                                       describe(v)));
  };
  // The JSON reader keeps a number with a fraction or an exponent as a float,
  // so only the two integer kinds can pass.
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > max) return refuse();
    return n;
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n < 0 || static_cast<std::uint64_t>(n) > max) return refuse();
    return static_cast<std::uint64_t>(n);
  }
  return refuse();
}

}  // namespace tarnwick::args
