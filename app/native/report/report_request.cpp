// The reader of `report_send`'s request. Complaints name the missing field
// ("missing field `page`") or the expected shape ("expected struct
// ReportRequest, found a text", "invalid length 3, expected struct
// ReportRequest with 4 elements"); the dispatcher wraps them in its text for
// a bad argument.
#include "report/report_request.hpp"

#include <array>

#include "shell/args.hpp"

namespace tarnwick::args {
namespace {

constexpr std::string_view kName = "ReportRequest";
constexpr std::array<std::string_view, 4> kKeys = {"message", "page", "server", "join"};

}  // namespace

Read<report::ReportRequest> Reader<report::ReportRequest>::read(const Json& v) {
  auto f = record_values(v, kName, kKeys, kKeys.size());
  if (!f) return std::unexpected(f.error());
  const auto& values = *f;
  report::ReportRequest r;
  std::string err;
  if (!record_field(values[0], kKeys[0], r.message, err) || !record_field(values[1], kKeys[1], r.page, err) ||
      !record_field(values[2], kKeys[2], r.server, err) || !record_field(values[3], kKeys[3], r.join, err))
    return std::unexpected(err);
  return r;
}

}  // namespace tarnwick::args
