#include "backend/list_commands.hpp"

#include "shell/app_state.hpp"
#include "backend/list_cache.hpp"
#include "backend/list_fetch.hpp"

namespace tarnwick {
namespace {

Answer as_bytes(std::expected<std::string, std::string> r) {
  if (!r) return std::unexpected(std::move(r.error()));
  return Bytes{std::move(*r)};
}

}  // namespace

Answer read_cache_command(const CallContext& ctx, std::string which) {
  return as_bytes(read_cache(ctx.state().cache_store, which));
}

Answer cache_info_command(const CallContext& ctx) {
  return nlohmann::ordered_json(cache_info(ctx.state().cache_store));
}

Answer drop_cache_command(const CallContext& ctx, std::string which) {
  if (auto r = drop_cache(ctx.state().cache_store, which); !r) return std::unexpected(std::move(r.error()));
  return nlohmann::ordered_json(nullptr);
}

Answer store_cache_command(const CallContext& ctx, std::string which, std::string body) {
  auto r = store_cache(ctx.state().cache_store, which, body);
  if (!r) return std::unexpected(std::move(r.error()));
  return nlohmann::ordered_json(*r);
}

Answer fetch_backend_command(const CallContext& ctx, std::string which, std::optional<std::string> base) {
  return as_bytes(fetch_backend(ctx.state().cache_store, which, base));
}

Answer fetch_delta_command(const CallContext&, std::optional<std::uint64_t> tick, std::optional<std::string> base) {
  return as_bytes(fetch_delta(tick, base));
}

Answer fetch_profiles_command(const CallContext&, std::optional<std::string> base) {
  return as_bytes(fetch_profiles(base));
}

}  // namespace tarnwick
