// Run by run-in-namespace.sh next to a fake DayZ process, in a process
// namespace of its own.
#include <gtest/gtest.h>

#include <vector>

#include "lib/game_watch.hpp"

namespace {

TEST(GameProcess, TheWatchSeesTheGameAndCloseEndsIt) {
  ASSERT_TRUE(tarnwick::dayz_running()) << "the fake DayZ should be running";

  std::atomic<bool> game_running{false}, window_minimised{false};
  std::vector<bool> events;
  auto emit = [&](bool r) { events.push_back(r); };
  tarnwick::GameWatch watch({game_running, window_minimised},
                            tarnwick::system_watch_hooks([] { return std::nullopt; }, emit));
  watch.tick();
  EXPECT_TRUE(game_running);
  EXPECT_EQ(events, std::vector<bool>{true});

  auto closed = tarnwick::close_game(game_running, emit);
  ASSERT_TRUE(closed) << closed.error();
  EXPECT_EQ(*closed, 1u);
  EXPECT_FALSE(game_running);
  EXPECT_EQ(events, (std::vector<bool>{true, false}));
  EXPECT_FALSE(tarnwick::dayz_running());
  EXPECT_EQ(tarnwick::close_game(game_running, emit), 0u);  // nothing left to close
}

}  // namespace
