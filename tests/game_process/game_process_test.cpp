// Run by run-in-namespace.sh next to a fake DayZ process, in a process
// namespace of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "fake_home/fake_home.hpp"
#include "game_window/game_window.hpp"
#include "steam/game_watch.hpp"
#include "testing/test_app.hpp"
#include "platform/fs.hpp"

namespace {

TEST(GameProcess, TheWatchSeesTheGameAndCloseEndsIt) {
  ASSERT_TRUE(tarnwick::dayz_running()) << "the fake DayZ should be running";
  tarnwick::fake::TempDir dir;
  auto scene = tarnwick::fake::build_standard_home(dir.path() / "alice");
  ::setenv("HOME", scene.home.c_str(), 1);
  // Through the command table, as the page calls the commands; the fake
  // shell reports one 1920 x 1080 screen.
  tarnwick::testing::TestApp t;
  using Result = std::pair<std::string, std::string>;
  const std::string cfg_before = *platform::read_file(scene.documents / "DayZ/DayZ.cfg");
  EXPECT_EQ(t.call("game_window_set", R"({"width":1600,"height":900})"),
            Result("error", std::string(tarnwick::kCloseDayzFirst)));
  EXPECT_EQ(platform::read_file(scene.documents / "DayZ/DayZ.cfg"), cfg_before);

  auto& live = *t.app.state()->live_state;
  std::vector<bool> events;
  auto emit = [&](bool r) { events.push_back(r); };
  tarnwick::GameWatch watch({live.game_running, live.window_minimised},
                            tarnwick::system_watch_hooks([] { return std::nullopt; }, emit));
  watch.tick();
  EXPECT_TRUE(live.game_running);
  EXPECT_EQ(events, std::vector<bool>{true});
  EXPECT_EQ(t.call("game_running"), Result("value", "true"));

  EXPECT_EQ(t.call("close_game"), Result("value", "1"));
  EXPECT_FALSE(live.game_running);
  EXPECT_EQ(t.shell.events(), (std::vector<Result>{{"game", "false"}}));
  EXPECT_FALSE(tarnwick::dayz_running());
  EXPECT_EQ(t.call("close_game"), Result("value", "0"));  // nothing left to close
  // The watch compares with the shared flag: the close's "game" false is not repeated.
  for (int i = 0; i < 5; ++i) watch.tick();
  EXPECT_EQ(events, std::vector<bool>{true});

  EXPECT_EQ(t.call("game_window_set", R"({"width":1600,"height":900})"),
            Result("value", R"({"x":160,"y":90,"width":1600,"height":900})"));
  EXPECT_EQ(platform::read_file(scene.documents / "DayZ/DayZ.cfg.before-tarnwick"), cfg_before);
}

}  // namespace
