#pragma once
// Problem reports: what the player wrote, with what the program knows of the
// moment (the page, the open server, the join) and of the machine (its own
// and DayZ's versions, the end of its log, an excerpt and the diagnosis of
// DayZ's newest log), cleaned of the player's names and Steam ids and posted
// to the backend, which answers a report id for the player to quote.
// Nothing about a report is kept, retried or logged.
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/backend_http.hpp"
#include "game_logs/diagnosis.hpp"
#include "report/report_answer.hpp"
#include "report/report_request.hpp"
#include "report/scrub.hpp"
#include "shell/dispatch.hpp"
#include "steam/local_system.hpp"

namespace tarnwick::report {

inline constexpr std::string_view kReportPath = "/v1/report";
// Which system the report comes from.
inline constexpr std::string_view kReportOs = "linux";
inline constexpr std::size_t kMessageChars = 4000;
inline constexpr ExchangeLimits kUploadLimits{std::chrono::seconds(5), std::chrono::seconds(30)};

inline constexpr std::string_view kWriteFirst = "Write what went wrong first.";

// What a report reads of the machine besides the program's own log.
struct ReportMachine {
  LocalSystem system;                         // Steam, DayZ and DayZ's profiles
  std::optional<std::string> local_app_data;  // where DayZ's logs are when set (as on Windows)
  std::optional<std::string> login_name;
  std::optional<std::string> computer_name;
};
ReportMachine this_machine();

// The object sent to the backend; absent values go out as null.
struct ProblemReport {
  std::string app;
  std::optional<std::string> app_log;
  std::optional<std::string> dayz;
  std::optional<std::string> dayz_log;
  std::optional<std::string> join;
  std::optional<game_logs::Diagnosis> last_session;
  std::string message;
  std::string os{kReportOs};
  std::string page;
  std::optional<std::string> server;
};

// Compact JSON, every key present, keys (and those of `lastSession`) in byte
// order.
std::string report_body(const ProblemReport& report);

// The four pairs in their order: login name "<user>", Steam persona
// "<steam name>", DayZ player name "<player>", computer name "<pc>"; a value
// that is unknown or not valid UTF-8 is empty.
std::vector<ScrubPair> scrub_pairs(const std::optional<std::string>& login_name,
                                   const std::optional<std::string>& persona_name,
                                   const std::optional<std::string>& player_name,
                                   const std::optional<std::string>& computer_name);

// Everything but the upload. Fails only with kWriteFirst, for a message that
// is empty once trimmed, before anything is read.
std::expected<ProblemReport, std::string> gather_report(std::string_view version, const std::filesystem::path& log_path,
                                                        const ReportRequest& req, const ReportMachine& machine);

// POSTs the body to base + "/v1/report".
std::expected<std::string, std::string> send_report(const std::string& base, const std::string& body);

std::expected<std::string, std::string> build_and_send_report(const std::string& base, std::string_view version,
                                                              const std::filesystem::path& log_path,
                                                              const ReportRequest& req,
                                                              const ReportMachine& machine = this_machine());

// Command `report_send` (blocking pool). `base` is the page's backend
// preference, read and ignored.
Answer report_send_command(const CallContext& ctx, ReportRequest req, std::optional<std::string> base);

}  // namespace tarnwick::report
