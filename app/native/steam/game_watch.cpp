#include "steam/game_watch.hpp"

#include <algorithm>
#include <thread>

#include "shell/system_words.hpp"
#include "steam/plain_text.hpp"

namespace tarnwick {
namespace {

constexpr std::uint32_t kDayzCheckEvery = 5;
constexpr std::chrono::milliseconds kTick{1000};
constexpr int kCloseChecks = 40;
constexpr std::chrono::milliseconds kClosePoll{250};

void real_sleep(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

}  // namespace

bool is_dayz_process_name(std::string_view name) {
  const std::string lower = ascii_lowered(name);
  return lower == "dayz.exe" || lower == "dayz_be.exe" || lower == "dayz_x64.exe";
}

bool is_players_dayz(const platform::ProcessEntry& process, std::uint32_t user) {
  return process.uid == user && is_dayz_process_name(process.name);
}

bool dayz_running(std::span<const platform::ProcessEntry> processes, std::optional<std::uint32_t> user) {
  return user && std::ranges::any_of(processes, [&](const auto& p) { return is_players_dayz(p, *user); });
}

bool dayz_running() { return dayz_running(platform::list_processes(), platform::current_user_id()); }

void GameWatch::tick() {
  if (counter_ % kDayzCheckEvery == 0) {
    const bool running = hooks_.dayz_running();
    if (running != flags_.game_running.load()) {
      flags_.game_running.exchange(running);
      hooks_.emit_game(running);
    }
  }
  const bool minimised = hooks_.main_window_minimised().value_or(false);
  flags_.window_minimised.exchange(minimised);
  ++counter_;
}

void GameWatch::run() {
  for (;;) {
    tick();
    hooks_.sleep(kTick);
  }
}

GameWatchHooks system_watch_hooks(std::function<std::optional<bool>()> main_window_minimised,
                                  std::function<void(bool)> emit_game) {
  return GameWatchHooks{[] { return dayz_running(); }, std::move(main_window_minimised),
                        std::move(emit_game), &real_sleep};
}

CloseHooks system_close_hooks() {
  const std::uint32_t user = platform::current_user_id();
  return CloseHooks{&platform::list_processes,
                    [user](std::uint32_t pid) {
                      return platform::kill_process_if(
                          pid, [user](const platform::ProcessEntry& p) { return is_players_dayz(p, user); });
                    },
                    &real_sleep, user};
}

std::expected<std::uint32_t, std::string> close_dayz(const CloseHooks& hooks) {
  std::vector<std::uint32_t> pids;
  for (const auto& p : hooks.processes())
    if (is_players_dayz(p, hooks.user)) pids.push_back(p.pid);

  std::uint32_t count = 0;
  bool failed = false;
  for (auto pid : pids) {
    switch (hooks.kill(pid)) {
      case platform::KillOutcome::kKilled: ++count; break;
      case platform::KillOutcome::kOpenFailed:
      case platform::KillOutcome::kKillFailed: failed = true; break;
      // The id was reused since the list was taken: the game we meant is gone.
      case platform::KillOutcome::kOtherProcess: break;
    }
  }
  for (int round = 0; round < kCloseChecks; ++round) {
    if (!dayz_running(hooks.processes(), hooks.user)) return count;
    hooks.sleep(kClosePoll);
  }
  return std::unexpected(std::string(failed ? system_words::kCloseRefused : system_words::kStillClosing));
}

std::expected<std::uint32_t, std::string> close_dayz() { return close_dayz(system_close_hooks()); }

std::expected<std::uint32_t, std::string> finish_close_game(
    std::expected<std::uint32_t, std::string> closed, std::atomic<bool>& game_running,
    const std::function<void(bool)>& emit_game) {
  if (!closed) return closed;
  game_running.exchange(false);
  emit_game(false);
  return closed;
}

std::expected<std::uint32_t, std::string> close_game(std::atomic<bool>& game_running,
                                                     const std::function<void(bool)>& emit_game) {
  return finish_close_game(close_dayz(), game_running, emit_game);
}

}  // namespace tarnwick
