#include "live/live_commands.hpp"

#include "shell/app_state.hpp"
#include "shell/events.hpp"
#include "live/direct_find.hpp"
#include "live/live_queries.hpp"
#include "live/server_details.hpp"

namespace tarnwick::live {
namespace {

LiveContext live_context(const CallContext& ctx) {
  App* app = &ctx.app;  // lives as long as the process
  return LiveContext{ctx.state().live_state, app->runtime().executor(),
                     [app](const ServerInfo& info) { events::emit_live(*app, info); }};
}

template <typename T>
Answer as_answer(std::expected<T, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return nlohmann::ordered_json(to_json(*result));
}

}  // namespace

Answer live_visible_command(const CallContext& ctx, std::vector<std::string> keys, bool forced) {
  ctx.state().counts_state->saw(keys);
  live_visible(live_context(ctx), keys, forced);
  return nlohmann::ordered_json(nullptr);
}

Answer live_selected_command(const CallContext& ctx, std::string key) {
  return nlohmann::ordered_json(live_selected(live_context(ctx), key));
}

asio::awaitable<Answer> live_refresh_command(const CallContext& ctx, std::string key) {
  co_return as_answer(co_await live_refresh(live_context(ctx), std::move(key)));
}

asio::awaitable<Answer> server_details_command(const CallContext& ctx, std::string key,
                                                std::optional<bool> fresh) {
  // Without `fresh` the cache may answer.
  co_return as_answer(co_await server_details(*ctx.state().live_state, std::move(key), fresh.value_or(false)));
}

asio::awaitable<Answer> direct_find_command(const CallContext& ctx, std::string text) {
  static const HostResolver resolver = system_host_resolver();
  co_return as_answer(co_await direct_find(ctx.state().live_state, std::move(text), resolver));
}

}  // namespace tarnwick::live
