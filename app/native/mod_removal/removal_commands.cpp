#include "mod_removal/removal_commands.hpp"

#include "mod_removal/mod_removal.hpp"
#include "shell/app_state.hpp"

namespace tarnwick::mod_removal {

Answer mods_remove_command(const CallContext& ctx, std::vector<std::uint64_t> ids) {
  auto result = mods_remove(ctx.state().steam_jobs, ctx.page, std::move(ids), system_removal_world(ctx.app));
  if (!result) return std::unexpected(std::move(result.error()));
  return to_json(*result);
}

Answer mods_free_removed_command(const CallContext& ctx, std::vector<std::uint64_t> ids) {
  auto freed = mods_free_removed(ctx.state().steam_jobs, ctx.page, ids, system_removal_world(ctx.app));
  if (!freed) return std::unexpected(std::move(freed.error()));
  return to_json(*freed);
}

}  // namespace tarnwick::mod_removal
