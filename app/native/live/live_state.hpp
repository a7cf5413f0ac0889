#pragma once
// The live-data state: one per process, shared by the live-data commands,
// the thread "game-watch" and `close_game`. The query settings, caches and
// the query pool join this record with the live-data service.
#include <atomic>
#include <chrono>
#include <memory>

namespace tarnwick::live {

struct LiveState {
  std::chrono::milliseconds query_timeout{1500};
  unsigned query_retries = 1;

  // While either is set, live queries pause.
  std::atomic<bool> game_running{false};
  std::atomic<bool> window_minimised{false};

  bool paused() const { return game_running.load() || window_minimised.load(); }

  static std::shared_ptr<LiveState> make() { return std::make_shared<LiveState>(); }
};

}  // namespace tarnwick::live
