#pragma once
// The argument `req` of `report_send`, as the Report a problem dialog sends
// it: an object with the keys "message", "page", "server" and "join" (the
// last two may be null or missing), or an array of exactly those four values
// in that order. Its reader is declared with the other argument readers in
// shell/args.hpp and lives in report_request.cpp.
#include <optional>
#include <string>

namespace tarnwick::report {

struct ReportRequest {
  std::string message;                // what the player wrote
  std::string page;                   // the interface page they were on
  std::optional<std::string> server;  // the key of the server open in the drawer
  std::optional<std::string> join;    // a short description of the current join
  bool operator==(const ReportRequest&) const = default;
};

}  // namespace tarnwick::report
