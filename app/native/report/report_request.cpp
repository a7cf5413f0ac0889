// The reader of `report_send`'s request. Complaints name the missing field
// ("missing field `page`") or the expected shape ("expected struct
// ReportRequest, found a text", "invalid length 3, expected struct
// ReportRequest with 4 elements"); the dispatcher wraps them in its text for
// a bad argument.
#include "report/report_request.hpp"

#include <array>

#include <fmt/format.h>

#include "shell/args.hpp"

namespace tarnwick::args {
namespace {

constexpr std::string_view kName = "ReportRequest";
constexpr std::array<std::string_view, 4> kKeys = {"message", "page", "server", "join"};

template <typename T>
bool field(const Json* v, std::string_view key, T& out, std::string& err) {
  if (!v) {
    if constexpr (kIsOptional<T>) return true;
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

}  // namespace

Read<report::ReportRequest> Reader<report::ReportRequest>::read(const Json& v) {
  std::array<const Json*, kKeys.size()> values{};
  if (is_record(v)) {
    for (std::size_t i = 0; i < kKeys.size(); ++i)
      if (auto it = v.find(kKeys[i]); it != v.end()) values[i] = &*it;
  } else if (v.is_array()) {
    if (v.size() != kKeys.size())
      return std::unexpected(
          fmt::format("invalid length {}, expected struct {} with {} elements", v.size(), kName, kKeys.size()));
    for (std::size_t i = 0; i < kKeys.size(); ++i) values[i] = &v[i];
  } else {
    return std::unexpected(fmt::format("expected struct {}, found {}", kName, describe(v)));
  }
  report::ReportRequest r;
  std::string err;
  if (!field(values[0], kKeys[0], r.message, err) || !field(values[1], kKeys[1], r.page, err) ||
      !field(values[2], kKeys[2], r.server, err) || !field(values[3], kKeys[3], r.join, err))
    return std::unexpected(err);
  return r;
}

}  // namespace tarnwick::args
