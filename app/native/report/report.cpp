/*
 * Turns a player's request into a posted report in three steps: gather, serialise, send. Gathering
 * refuses a blank message first, then reads the game's status, its profiles and the logs, and runs
 * the free texts through one shared list of names to take out. Whatever can't be found stays empty
 * and goes out as null, so the blank message is the one failure before the upload. The command
 * resolves the backend address ahead of all this, which makes a bad address win over a blank
 * message.
 */
#include "report/report.hpp"

#include <fmt/format.h>

#include "backend/backend.hpp"
#include "game_logs/log_folder.hpp"
#include "platform/env.hpp"
#include "platform/machine_names.hpp"
#include "platform/text.hpp"
#include "profiles/profiles.hpp"
#include "report/log_excerpt.hpp"
#include "shell/app_log.hpp"
#include "shell/app_state.hpp"
#include "shell/config.hpp"
#include "steam/local_game.hpp"
#include "steam/plain_text.hpp"

namespace tarnwick::report {
namespace fs = std::filesystem;
namespace {

// A plain object keeps its keys sorted, which is the order a report goes out
// in, the diagnosis card's keys included.
using Json = nlohmann::json;

constexpr std::string_view kLocalAppData = "LOCALAPPDATA";

Json text_or_null(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }

// Names from the system that aren't text can't be found in text either.
std::string usable(const std::optional<std::string>& s) {
  // An unusable name becomes the empty string, which the scrubber skips because it is shorter than
  // three characters.
  return s && platform::is_valid_utf8(*s) ? *s : std::string();
}

}  // namespace

ReportMachine this_machine() {
  return ReportMachine{local_system(), platform::get_env(kLocalAppData), platform::login_name(),
                       platform::computer_name()};
}

std::string report_body(const ProblemReport& r) {
  const Json doc{{"app", r.app},
                 {"appLog", text_or_null(r.app_log)},
                 {"dayz", text_or_null(r.dayz)},
                 {"dayzLog", text_or_null(r.dayz_log)},
                 {"join", text_or_null(r.join)},
                 {"lastSession", r.last_session ? Json(r.last_session->serialize()) : Json(nullptr)},
                 {"message", r.message},
                 {"os", r.os},
                 {"page", r.page},
                 {"server", text_or_null(r.server)}};
  return doc.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::vector<ScrubPair> scrub_pairs(const std::optional<std::string>& login_name,
                                   const std::optional<std::string>& persona_name,
                                   const std::optional<std::string>& player_name,
                                   const std::optional<std::string>& computer_name) {
  // The scrubber applies the pairs in this order, each to the result of the one before. When two
  // names match, the earlier placeholder wins: login "sam" and player name "Sam" both come out as
  // "<user>".
  return {{usable(login_name), std::string(kUserPlaceholder)},
          {usable(persona_name), std::string(kSteamNamePlaceholder)},
          {usable(player_name), std::string(kPlayerPlaceholder)},
          {usable(computer_name), std::string(kComputerPlaceholder)}};
}

std::expected<ProblemReport, std::string> gather_report(std::string_view version, const fs::path& log_path,
                                                        const ReportRequest& req, const ReportMachine& machine) {
  // A view into the request's own text, so the request must outlive it.
  const std::string_view message = trim_space(req.message);
  if (message.empty()) return std::unexpected(std::string(kWriteFirst));

  const LocalGame game = local_game_status(machine.system);
  const DayzProfiles profiles = read_dayz_profiles(machine.system);
  // Has to follow both reads above, since they supply the persona and the player name. The lambda
  // below holds this list by reference.
  const auto pairs = scrub_pairs(machine.login_name, game.persona_name, profiles.player_name, machine.computer_name);
  auto scrub = [&](std::string_view text) { return scrub_personal_data(text, pairs); };

  ProblemReport r;
  r.app = std::string(version);
  r.dayz = game.game_version;
  // No folder, no log in it or an unreadable log each leave both the excerpt and the diagnosis
  // empty, without failing the report.
  if (auto folder = game_logs::dayz_log_dir(machine.system, machine.local_app_data)) {
    if (auto file = newest_rpt_file(*folder)) {
      if (auto log = read_dayz_log(*file)) {
        r.dayz_log = scrub(log->excerpt);
        r.last_session = std::move(log->diagnosis);
        // The card's detail is a line of the log, which may name the player.
        if (r.last_session && r.last_session->detail) r.last_session->detail = scrub(*r.last_session->detail);
      }
    }
  }
  if (auto tail = read_log_tail(log_path, kAppLogLines)) r.app_log = scrub(*tail);
  if (req.join) r.join = scrub(*req.join);
  // Cut first, scrubbed second: the limit counts what the player wrote, and the sent text may be
  // longer, as when a five-letter login becomes the six characters of "<user>".
  r.message = scrub(first_chars(message, kMessageChars));
  r.page = req.page;
  r.server = req.server;
  return r;
}

std::expected<std::string, std::string> send_report(const std::string& base, const std::string& body) {
  http::Call call;
  call.method = "POST";
  call.url = base + std::string(kReportPath);
  call.body = body;
  call.limits = kUploadLimits;
  // The text for an oversized answer in read_report_answer quotes this same constant, so the limit
  // set here and the one told to the player must stay the same.
  call.body_limit = kAnswerLimit;
  // A refusal is told by its status alone.
  call.wants_body = [](long status) { return status < kFirstRefusal; };
  return read_report_answer(http::exchange(call));
}

std::expected<std::string, std::string> build_and_send_report(const std::string& base, std::string_view version,
                                                              const fs::path& log_path, const ReportRequest& req,
                                                              const ReportMachine& machine) {
  auto report = gather_report(version, log_path, req, machine);
  if (!report) return std::unexpected(report.error());
  return send_report(base, report_body(*report));
}

Answer report_send_command(const CallContext& ctx, ReportRequest req, std::optional<std::string>) {
  auto base = backend_url();
  if (!base) return std::unexpected(base.error());
  // The machine is left to the default argument, which calls this_machine() anew for each report,
  // so a changed environment or login is picked up.
  auto id = build_and_send_report(*base, build_config().version, log_path_for(ctx.state().cache_dir), req);
  if (!id) return std::unexpected(id.error());
  return nlohmann::ordered_json(*id);
}

}  // namespace tarnwick::report
