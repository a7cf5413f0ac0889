#pragma once
#include <optional>
// The bodies of the live-data commands in the command table.
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "shell/dispatch.hpp"

namespace tarnwick::live {

// Counts the keys as seen today (also while paused), then live_visible.
Answer live_visible_command(const CallContext& ctx, std::vector<std::string> keys, bool forced);
Answer live_selected_command(const CallContext& ctx, std::string key);
asio::awaitable<Answer> live_refresh_command(const CallContext& ctx, std::string key);
asio::awaitable<Answer> server_details_command(const CallContext& ctx, std::string key,
                                                std::optional<bool> fresh);
asio::awaitable<Answer> direct_find_command(const CallContext& ctx, std::string text);

}  // namespace tarnwick::live
