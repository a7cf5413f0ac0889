#pragma once
#include <optional>
#include <string>

namespace tarnwick::report {

// The argument `req` of `report_send`.
struct ReportRequest {
  std::string message;
  std::string page;
  std::optional<std::string> server;
  std::optional<std::string> join;
};

}  // namespace tarnwick::report
