#include "join/join_commands.hpp"

#include "join/mod_download.hpp"
#include "join/passwords.hpp"
#include "mods/mods_state.hpp"
#include "shell/app_state.hpp"

namespace tarnwick::join {
namespace {

Answer download_mods_answer(const CallContext& ctx, const std::vector<WantedMod>& mods, bool force, DownloadFor who) {
  if (mods.size() > kMaxWantedMods) return std::unexpected(std::string(kTooManyMods));
  auto result =
      download_wanted_mods(ctx.state().steam_jobs, ctx.page, mods, force, system_download_world(ctx.app, who));
  std::vector<std::uint64_t> ids;
  for (const auto& mod : mods) ids.push_back(mod.id);
  mods::forget_walks(ctx.state().mods_state, ids);
  if (!result) return std::unexpected(std::move(result.error()));
  return to_json(*result);
}

}  // namespace

Answer join_download_command(const CallContext& ctx, std::vector<WantedMod> mods) {
  return download_mods_answer(ctx, mods, false, DownloadFor::kJoin);
}

Answer mods_download_command(const CallContext& ctx, std::vector<WantedMod> mods, bool force) {
  return download_mods_answer(ctx, mods, force, DownloadFor::kModsPage);
}

Answer join_cancel_command(const CallContext& ctx) {
  ctx.state().steam_jobs.cancel();
  return done_answer({});
}

Answer launch_and_count(AppState& state, const LaunchRequest& req, const GameStartWorld& world) {
  auto result = launch_game(state.steam_jobs, req, world);
  if (!result) return std::unexpected(std::move(result.error()));
  if (result->started) state.counts_state->joined(req.key);
  return to_json(*result);
}

Answer join_launch_command(const CallContext& ctx, LaunchRequest req) {
  return launch_and_count(ctx.state(), req, system_game_start_world(ctx.state().mods_state));
}

Answer password_save_command(const CallContext&, std::string key, std::string password) {
  return done_answer(check_and_save_password(key, password));
}

Answer password_saved_command(const CallContext&, std::string key) {
  return nlohmann::ordered_json(saved_server_password(key).has_value());
}

Answer password_forget_command(const CallContext&, std::string key) {
  return done_answer(forget_server_password(key));
}

Answer passwords_saved_command(const CallContext&) { return nlohmann::ordered_json(list_saved_server_keys()); }

}  // namespace tarnwick::join
