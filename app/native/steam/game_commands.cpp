#include "steam/game_commands.hpp"

#include "game_window/game_window.hpp"
#include "mods/mods_scan.hpp"
#include "shell/app_state.hpp"
#include "shell/events.hpp"
#include "steam/game_watch.hpp"
#include "steam/local_game.hpp"
#include "platform/threads.hpp"
#include "profiles/profiles.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view kWatchThread = "game-watch";
constexpr std::string_view kWatchNotStarted = "spawn game watcher";
constexpr std::string_view kNoState = "the application state is not ready";

template <typename T>
Answer answer(std::expected<T, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return nlohmann::ordered_json(std::move(*result));
}

}  // namespace

Answer local_game_command(const CallContext& ctx) {
  mods::ModsState& scans = ctx.state().mods_state;
  return local_game([&scans](std::span<const std::filesystem::path> libraries, const mods::InstalledItems& items) {
    return mods::find_damaged_mods(scans, libraries, items);
  });
}

Answer steam_client_command(const CallContext&) { return steam_client(); }

Answer close_game_command(const CallContext& ctx) {
  auto* state = ctx.app.state();
  if (!state) return std::unexpected(std::string(kNoState));
  App& app = ctx.app;
  return answer(close_game(state->live_state->game_running, [&app](bool running) { events::emit_game(app, running); }));
}

Answer game_window_info_command(const CallContext& ctx) {
  return answer(game_window_info(monitor_rects(ctx.app, ctx.window)));
}

Answer game_window_set_command(const CallContext& ctx, std::uint32_t width, std::uint32_t height) {
  return answer(game_window_set(width, height, monitor_rects(ctx.app, ctx.window)));
}

Answer dayz_profiles_command(const CallContext&) { return dayz_profiles(); }

std::expected<void, std::string> spawn_game_watch(App& app, std::shared_ptr<live::LiveState> live) {
  auto started = platform::start_detached_thread(kWatchThread, [&app, live] {
    GameWatch watch({live->game_running, live->window_minimised},
                    system_watch_hooks([&app] { return std::optional<bool>(app.main_window_minimised()); },
                                       [&app](bool running) { events::emit_game(app, running); }));
    watch.run();
  });
  if (!started) return std::unexpected(std::string(kWatchNotStarted));
  return {};
}

}  // namespace tarnwick
