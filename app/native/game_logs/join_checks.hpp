#pragma once
// The two questions the join flow asks DayZ's logs after a launch: did the
// game head for the chosen server (`join_target`), and did that server turn
// down the password last time (`password_rejected`). Every call lists the
// folder and reads the logs afresh; no folder, listing or file problem is an
// error, only "nothing found".
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "game_logs/log_folder.hpp"

namespace tarnwick::game_logs {

struct JoinTarget {
  std::optional<std::string> connect;  // the connect address DayZ logged, as logged
  bool matches = false;
  bool operator==(const JoinTarget&) const = default;
};
nlohmann::ordered_json to_json(const JoinTarget& t);

// A log made this long before the launch may still be the launch's own.
inline constexpr std::chrono::milliseconds kTargetWindow{5'000};
// A refusal is looked for in logs written since this long before the launch.
inline constexpr std::chrono::milliseconds kPasswordWindow{60'000};

// The candidate log made last (by creation time) at or after the cut-off;
// of equal times, the one listed later.
std::optional<platform::DirEntry> newest_rpt_since(std::span<const platform::DirEntry> listing,
                                                   platform::FileTime cut_off);

// Nothing while the log has no start header in its first lines yet.
std::optional<JoinTarget> rpt_join_target(std::string_view text, std::string_view ip, std::uint16_t game_port);

// Body of `join_target`: the newest log since shortly before the launch.
std::expected<std::optional<JoinTarget>, std::string> find_join_target(const RptSource& source, std::string_view ip,
                                                                       std::uint16_t game_port, std::uint64_t since_ms);

// A log of this server (compared exactly) with a line that reports DayZ's
// wrong-password errors.
bool rpt_shows_password_rejection(std::string_view text, std::string_view ip, std::uint16_t game_port);

// Body of `password_rejected`: any log written since a minute before the launch.
std::expected<bool, std::string> password_was_rejected(const RptSource& source, std::string_view ip,
                                                       std::uint16_t game_port, std::uint64_t since_ms);

}  // namespace tarnwick::game_logs
