#pragma once
// The game commands as the page calls them, and the start of the thread
// "game-watch". The work is in local_game, game_watch, game_window and
// profiles.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "shell/dispatch.hpp"
#include "live/live_state.hpp"

namespace tarnwick {

Answer local_game_command(const CallContext& ctx);
Answer steam_client_command(const CallContext& ctx);
Answer close_game_command(const CallContext& ctx);
Answer game_window_info_command(const CallContext& ctx);
Answer game_window_set_command(const CallContext& ctx, std::uint32_t width, std::uint32_t height);
Answer dayz_profiles_command(const CallContext& ctx);

// Starts the watch of DayZ and of window "main" on the detached thread
// "game-watch", writing the two pause flags of `live` and emitting "game".
std::expected<void, std::string> spawn_game_watch(App& app, std::shared_ptr<live::LiveState> live);

}  // namespace tarnwick
