#include "backend/list_commands.hpp"

#include "shell/app_state.hpp"
#include "backend/list_cache.hpp"
#include "backend/list_fetch.hpp"

namespace tarnwick {

Answer read_cache_command(const CallContext& ctx, std::string which) {
  return bytes_answer(read_cache(ctx.state().cache_store, which));
}

Answer cache_info_command(const CallContext& ctx) {
  return nlohmann::ordered_json(cache_info(ctx.state().cache_store));
}

Answer drop_cache_command(const CallContext& ctx, std::string which) {
  return done_answer(drop_cache(ctx.state().cache_store, which));
}

Answer store_cache_command(const CallContext& ctx, std::string which, std::string body) {
  auto r = store_cache(ctx.state().cache_store, which, body);
  if (!r) return std::unexpected(std::move(r.error()));
  return nlohmann::ordered_json(*r);
}

Answer fetch_backend_command(const CallContext& ctx, std::string which, std::optional<std::string> base) {
  return bytes_answer(fetch_backend(ctx.state().cache_store, which, base));
}

Answer fetch_delta_command(const CallContext&, std::optional<std::uint64_t> tick, std::optional<std::string> base) {
  return bytes_answer(fetch_delta(tick, base));
}

Answer fetch_profiles_command(const CallContext&, std::optional<std::string> base) {
  return bytes_answer(fetch_profiles(base));
}

}  // namespace tarnwick
