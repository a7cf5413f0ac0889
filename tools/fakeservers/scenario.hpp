#pragma once
// A scenario: the fake game servers one process serves, read from JSON.
// The format is described in README.md beside this file.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "a2s_encode.hpp"
#include "player_drift.hpp"
#include "vornick/reader.hpp"

namespace tarnwick::fake {

enum class ChallengeMode { None, Required, Always };
// What a server sends in place of (reply) or just before (strays) its answer.
enum class ReplyForm { Normal, WrongType, Garbage, OtherPort };

// The time of day in the keywords runs on (server_clock.hpp) from `held_at`,
// the wall-clock moment (Unix seconds) at which it held, so that another
// stand-in can keep the same clock; without it, from the first answer.
struct ClockSpec {
  std::optional<double> held_at;
};

struct ServerSpec {
  std::string name;
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;  // 0: the system picks
  ChallengeMode challenge = ChallengeMode::None;
  std::int32_t challenge_value = 0x1234ABCD;
  bool silent = false;
  std::uint32_t delay_ms = 0;
  std::uint32_t drop_first = 0;
  ReplyForm reply = ReplyForm::Normal;
  std::vector<ReplyForm> strays;
  std::optional<std::size_t> split_size;  // nullopt: every reply in one datagram
  SplitOrder split_order = SplitOrder::InOrder;
  bool compressed = false;
  vornick::InfoReply info;
  vornick::RulesList rules;  // plain rules, then the mod chunks
  std::uint8_t players = 0;
  std::optional<DriftSpec> drift;  // nullopt: the players stay as set
  std::optional<ClockSpec> clock;  // nullopt: the keywords' time of day stands
};

struct Scenario {
  std::vector<ServerSpec> servers;
};

// A DayZ-like INFO record for a server called `name` (keywords included).
vornick::InfoReply default_info(const std::string& name);

std::expected<Scenario, std::string> parse_scenario(std::string_view json);

}  // namespace tarnwick::fake
