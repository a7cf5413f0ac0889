#pragma once
// The live rows of the server list: rounds of paced queries for the rows on
// screen, the selected server, and the manual refresh of one row. Answers
// of rounds and of the selected server go out as "live" events; a manual
// refresh answers its caller, one query however many callers share it.
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "live/live_state.hpp"
#include "live/server_info.hpp"

namespace tarnwick::live {

inline constexpr std::chrono::seconds kVisibleMaxAge{30};
inline constexpr std::chrono::seconds kForcedMaxAge{10};
inline constexpr std::chrono::milliseconds kSelectedMaxAge{2500};

// What the live tasks need besides the state: where they run and where
// their answers go.
struct LiveContext {
  std::shared_ptr<LiveState> state;
  asio::any_io_executor executor;
  std::function<void(const ServerInfo&)> emit;  // the event "live"; failures ignored
};

// Ends any older round and, unless paused, starts a round for the keys due.
// Never waits.
void live_visible(const LiveContext& live, std::span<const std::string> keys, bool forced);

// Starts one paced query of the server unless paused, not eligible, or asked
// less than 2.5 s ago; whether it started. Never waits.
bool live_selected(const LiveContext& live, const std::string& key);

// One answer for the server, shared with every caller that asks while it is
// under way; an error text only for a refusal.
asio::awaitable<std::expected<ServerInfo, std::string>> live_refresh(LiveContext live, std::string key);

// One A2S_INFO exchange through the shared pool; a failure is a ServerInfo
// with `ok` false. `sent` is told when the question has left (a gated
// caller's GatePass::notice).
asio::awaitable<ServerInfo> query_server(LiveState& state, std::string key, Address address,
                                         vornick::SentNotice sent = {});

}  // namespace tarnwick::live
