// Run by run-in-namespace.sh next to a fake DayZ process, in a process
// namespace of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "fake_home/fake_home.hpp"
#include "game_window/game_window.hpp"
#include "lib/game_watch.hpp"
#include "platform/fs.hpp"

namespace {

TEST(GameProcess, TheWatchSeesTheGameAndCloseEndsIt) {
  ASSERT_TRUE(tarnwick::dayz_running()) << "the fake DayZ should be running";
  tarnwick::fake::TempDir dir;
  auto scene = tarnwick::fake::build_standard_home(dir.path() / "alice");
  ::setenv("HOME", scene.home.c_str(), 1);
  const std::vector<tarnwick::MonitorRect> screens = {{0, 0, 1920, 1080}};
  const std::string cfg_before = *platform::read_file(scene.documents / "DayZ/DayZ.cfg");
  auto refused = tarnwick::game_window_set(1600, 900, screens);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), tarnwick::kCloseDayzFirst);
  EXPECT_EQ(platform::read_file(scene.documents / "DayZ/DayZ.cfg"), cfg_before);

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

  auto set = tarnwick::game_window_set(1600, 900, screens);
  ASSERT_TRUE(set) << set.error();
  EXPECT_EQ(set->dump(), R"({"x":160,"y":90,"width":1600,"height":900})");
  EXPECT_EQ(platform::read_file(scene.documents / "DayZ/DayZ.cfg.before-tarnwick"), cfg_before);
}

}  // namespace
