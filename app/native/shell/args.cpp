#include "shell/args.hpp"

#include <fmt/format.h>

#include "platform/desktop/shell.hpp"

namespace tarnwick::args {
namespace {

// Reads one record field into `out`; false with `err` set on failure.
template <typename T>
bool take(const Json& obj, std::string_view key, T& out, std::string& err) {
  auto v = member<T>(obj, key);
  if (!v) {
    err = fmt::format("field `{}`: {}", key, v.error());
    return false;
  }
  out = std::move(*v);
  return true;
}

std::unexpected<std::string> not_record(const Json& v) {
  return std::unexpected("expected an object, found " + describe(v));
}

}  // namespace

bool is_record(const Json& v) {
  return v.is_object() && !(v.size() == 1 && v.contains(platform::desktop::kNotJsonMember));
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

Read<report::ReportRequest> Reader<report::ReportRequest>::read(const Json& v) {
  if (!is_record(v)) return not_record(v);
  report::ReportRequest r;
  std::string err;
  if (!take(v, "message", r.message, err) || !take(v, "page", r.page, err) || !take(v, "server", r.server, err) ||
      !take(v, "join", r.join, err))
    return std::unexpected(err);
  return r;
}

}  // namespace tarnwick::args
