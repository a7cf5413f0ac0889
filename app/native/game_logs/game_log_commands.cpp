/*
 * Answers calls about a join by asking DayZ's logs through a source built anew for each call, so a
 * log folder that appears between two calls is found. The check's result is then turned into the
 * reply: an error text stays an error, an empty result, where the check can give one, becomes
 * null, and a finding becomes JSON.
 */
#include "game_logs/game_log_commands.hpp"

#include "game_logs/join_checks.hpp"
#include "game_logs/join_outcome.hpp"

namespace tarnwick::game_logs {

Answer join_target_command(const CallContext&, std::string ip, std::uint16_t game_port, std::uint64_t since) {
  auto target = find_join_target(system_rpt_source(), ip, game_port, since);
  if (!target) return std::unexpected(std::move(target.error()));
  if (!*target) return nlohmann::ordered_json(nullptr);
  return to_json(**target);
}

Answer password_rejected_command(const CallContext&, std::string ip, std::uint16_t game_port, std::uint64_t since) {
  auto rejected = password_was_rejected(system_rpt_source(), ip, game_port, since);
  if (!rejected) return std::unexpected(std::move(rejected.error()));
  return nlohmann::ordered_json(*rejected);
}

Answer join_outcome_command(const CallContext&, std::string ip, std::uint16_t game_port, std::uint64_t since) {
  auto diagnosis = explain_join_outcome(system_rpt_source(), ip, game_port, since);
  if (!diagnosis) return std::unexpected(std::move(diagnosis.error()));
  if (!*diagnosis) return nlohmann::ordered_json(nullptr);
  return (*diagnosis)->serialize();
}

}  // namespace tarnwick::game_logs
