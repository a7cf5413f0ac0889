#pragma once
// Whether DayZ runs, the background watch that keeps the live state's two
// pause flags current, and closing a hung game.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/proc.hpp"

namespace tarnwick {

// "dayz.exe", "dayz_be.exe" or "dayz_x64.exe", ignoring ASCII case; nothing
// longer or shorter.
bool is_dayz_process_name(std::string_view name);

// Whether a process is DayZ run by `user`. Only the player's own game
// counts: on a shared machine another user's DayZ neither stands in the way
// of a join nor is ever closed.
bool is_players_dayz(const platform::ProcessEntry& process, std::uint32_t user);

// Whether DayZ of `user`'s is among the processes; never without a user.
bool dayz_running(std::span<const platform::ProcessEntry> processes, std::optional<std::uint32_t> user);
// The same on the live process list, for the user running this program.
bool dayz_running();

// The two flags of the live state that this watch writes.
struct GameFlags {
  std::atomic<bool>& game_running;
  std::atomic<bool>& window_minimised;
};

// What the watch needs of the application, so that it can be driven by tests.
struct GameWatchHooks {
  std::function<bool()> dayz_running;
  // Whether window "main" is minimised; nothing when there is no such window
  // or the question failed.
  std::function<std::optional<bool>()> main_window_minimised;
  std::function<void(bool running)> emit_game;  // event "game"; failures ignored by the hook
  std::function<void(std::chrono::milliseconds)> sleep;
};

// One pass of the watch. The DayZ check runs on every fifth pass, the first
// included, and is compared with the shared flag rather than with a value of
// the watch's own: `close_game` clears the flag, so a game started again soon
// after a close is still reported, and the watch does not repeat the close's
// "game" false.
class GameWatch {
 public:
  GameWatch(GameFlags flags, GameWatchHooks hooks) : flags_(flags), hooks_(std::move(hooks)) {}
  void tick();
  // Passes forever, one a second. The body of the thread "game-watch".
  [[noreturn]] void run();

 private:
  GameFlags flags_;
  GameWatchHooks hooks_;
  std::uint32_t counter_ = 0;
};

// The watch on the real system: the live process list, a real one-second
// sleep, and the shell's answers for the window and the event.
GameWatchHooks system_watch_hooks(std::function<std::optional<bool>()> main_window_minimised,
                                  std::function<void(bool running)> emit_game);

// What closing the game needs of the system, so that tests can fake it.
struct CloseHooks {
  std::function<std::vector<platform::ProcessEntry>()> processes;
  // Ends the process unless it has stopped being this user's DayZ meanwhile.
  std::function<platform::KillOutcome(std::uint32_t pid)> kill;
  std::function<void(std::chrono::milliseconds)> sleep;
  std::uint32_t user = 0;  // whose games are closed: the player's
};
CloseHooks system_close_hooks();

// Ends every DayZ process of the player's and waits up to about ten seconds
// for them to be gone; the number ended, or the system's words for a refused
// or a still running close (system_words::kCloseRefused, kStillClosing).
std::expected<std::uint32_t, std::string> close_dayz(const CloseHooks& hooks);
std::expected<std::uint32_t, std::string> close_dayz();

// The body of the command `close_game` once `close_dayz` has answered: on
// success the flag is cleared and "game" false is emitted.
std::expected<std::uint32_t, std::string> finish_close_game(
    std::expected<std::uint32_t, std::string> closed, std::atomic<bool>& game_running,
    const std::function<void(bool)>& emit_game);

// Command `close_game` (run it on a blocking worker): the count as JSON, or
// the error text.
std::expected<std::uint32_t, std::string> close_game(std::atomic<bool>& game_running,
                                                     const std::function<void(bool)>& emit_game);

// Command `game_running`: the flag as it stands; no process check.
inline bool game_running(const std::atomic<bool>& flag) { return flag.load(); }

}  // namespace tarnwick
