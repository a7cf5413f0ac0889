/*
 * Works out from log text and file times where the game headed after a launch and whether a server
 * refused the password. Both lookups turn the launch time into a cut-off and filter the source's
 * listing by it. The target check then reads a single log, picked by creation time, while the
 * password check goes through logs by last write until one shows a refusal. Nothing is kept
 * between calls.
 */
#include "game_logs/join_checks.hpp"

#include "game_logs/rpt_head.hpp"
#include "steam/plain_text.hpp"

namespace tarnwick::game_logs {
namespace {

constexpr std::string_view kHeaderMark = "==";
constexpr std::string_view kExe = ".exe";
// Searched for in lower-cased lines, so this and the codes below must stay in lower case or they
// would never match.
constexpr std::string_view kErrorThrown = "error thrown:";
constexpr std::string_view kWrongPasswordCodes[] = {"0x0001000a", "0x0001000b"};

// DayZ writes its start header (a "==" line naming the program) first; until
// then the log can't say where the game is heading.
bool has_start_header(std::string_view text) {
  RptLines lines(text);
  std::string_view line;
  for (std::size_t n = 0; n < kHeadLines && lines.next(line); ++n)
    if (line.starts_with(kHeaderMark) && ascii_lowered(line).find(kExe) != std::string::npos) return true;
  return false;
}

}  // namespace

nlohmann::ordered_json to_json(const JoinTarget& t) {
  return {{"connect", t.connect ? nlohmann::ordered_json(*t.connect) : nlohmann::ordered_json(nullptr)},
          {"matches", t.matches}};
}

std::optional<platform::DirEntry> newest_rpt_since(std::span<const platform::DirEntry> listing,
                                                   platform::FileTime cut_off) {
  const platform::DirEntry* best = nullptr;
  for (const auto& e : listing) {
    if (!is_rpt_candidate(e) || e.created < cut_off) continue;
    // With creation times 10, 12 and 12, `>=` moves on to the third entry.
    if (!best || e.created >= best->created) best = &e;
  }
  if (!best) return std::nullopt;
  return *best;
}

std::optional<JoinTarget> rpt_join_target(std::string_view text, std::string_view ip, std::uint16_t game_port) {
  // No header gives an empty result, whereas a header without a connect address gives a JoinTarget
  // with `matches` false, so a caller can tell the two apart.
  if (!has_start_header(text)) return std::nullopt;
  auto head = parse_dayz_command_line(text);
  if (!head.connect) return JoinTarget{};
  // Letter case plays no part in where the game went (a host name may be
  // written either way).
  const std::string logged = ascii_lowered(*head.connect);
  const std::string server = ascii_lowered(server_address(ip, game_port));
  return JoinTarget{head.connect, connect_is_server(logged, server)};
}

std::expected<std::optional<JoinTarget>, std::string> find_join_target(const RptSource& source, std::string_view ip,
                                                                       std::uint16_t game_port,
                                                                       std::uint64_t since_ms) {
  if (!source.folder) return std::nullopt;
  // A launch at 100,000 ms gives a cut-off of 95,000 ms, so a log created at 96,000 ms still
  // counts.
  auto cut_off = log_cut_off(since_ms, kTargetWindow);
  if (!cut_off) return std::unexpected(cut_off.error());
  auto listing = source.list(*source.folder);
  if (!listing) return std::nullopt;
  auto newest = newest_rpt_since(*listing, *cut_off);
  if (!newest) return std::nullopt;
  // Only the newest log counts: an older one belongs to an earlier start.
  auto bytes = source.read(*source.folder / newest->name);
  if (!bytes) return std::nullopt;
  return rpt_join_target(rpt_text(*bytes), ip, game_port);
}

bool rpt_shows_password_rejection(std::string_view text, std::string_view ip, std::uint16_t game_port) {
  auto head = parse_dayz_command_line(text);
  if (!head.connect || !connect_is_server(*head.connect, server_address(ip, game_port))) return false;
  RptLines lines(text);
  std::string_view line;
  std::string lower;  // one buffer for every line of a log that may be 64 MiB
  while (lines.next(line)) {
    lower.assign(line);
    for (auto& c : lower) c = ascii_lower(c);
    // The phrase and a code must share a line, in either order; a code on its own is no refusal.
    if (lower.find(kErrorThrown) == std::string::npos) continue;
    for (auto code : kWrongPasswordCodes)
      if (lower.find(code) != std::string::npos) return true;
  }
  return false;
}

std::expected<bool, std::string> password_was_rejected(const RptSource& source, std::string_view ip,
                                                       std::uint16_t game_port, std::uint64_t since_ms) {
  if (!source.folder) return false;
  auto cut_off = log_cut_off(since_ms, kPasswordWindow);
  if (!cut_off) return std::unexpected(cut_off.error());
  auto listing = source.list(*source.folder);
  if (!listing) return false;
  for (const auto& e : *listing) {
    // Goes by last write, so a log created long before the launch still counts if it was written
    // to within the window.
    if (!is_rpt_candidate(e) || e.modified < *cut_off) continue;
    auto bytes = source.read(*source.folder / e.name);
    // A log that can't be read is passed over and the search goes on.
    if (bytes && rpt_shows_password_rejection(rpt_text(*bytes), ip, game_port)) return true;
  }
  return false;
}

}  // namespace tarnwick::game_logs
