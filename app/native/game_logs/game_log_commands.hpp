#pragma once
// The commands that read DayZ's logs after a join, as the page calls them.
// Each runs on the blocking pool and reads the real log folder.
#include <cstdint>
#include <string>

#include "shell/dispatch.hpp"

namespace tarnwick::game_logs {

// {connect, matches}, or null while there is nothing to tell yet.
Answer join_target_command(const CallContext& ctx, std::string ip, std::uint16_t game_port, std::uint64_t since);
// Whether the server refused the password at the launch at `since`.
Answer password_rejected_command(const CallContext& ctx, std::string ip, std::uint16_t game_port, std::uint64_t since);
// The diagnosis card of a failed join, or null.
Answer join_outcome_command(const CallContext& ctx, std::string ip, std::uint16_t game_port, std::uint64_t since);

}  // namespace tarnwick::game_logs
