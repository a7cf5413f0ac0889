// The command bodies read the real home: pointed at a fake one through HOME,
// they report it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fake_home/fake_home.hpp"
#include "game_window/game_window.hpp"
#include "steam/game_watch.hpp"
#include "steam/local_game.hpp"
#include "testing/home_variable.hpp"
#include "testing/test_app.hpp"
#include "profiles/profiles.hpp"

namespace {

namespace fs = std::filesystem;

using tarnwick::testing::HomeVariable;

TEST(GameCommands, ReportTheHomeThatHomeNames) {
  tarnwick::fake::TempDir dir;
  auto scene = tarnwick::fake::build_standard_home(dir.path() / "alice");
  HomeVariable home(scene.home);

  auto local = tarnwick::local_game();
  EXPECT_EQ(local["gameVersion"], "1.26.0");
  EXPECT_EQ(local["personaName"], "Survivor Sam");
  EXPECT_EQ(tarnwick::steam_client().dump(), R"({"running":false,"signedIn":false})");
  EXPECT_EQ(tarnwick::dayz_profiles()["playerName"], "Sam");

  const std::vector<tarnwick::MonitorRect> screens = {{0, 0, 1920, 1080}};
  auto info = tarnwick::game_window_info(screens);
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)["saved"]["width"], 1280);
  // game_window_set looks at the machine's real process list; it is tried
  // beside a running fake game in tests/game_process.
}

TEST(GameCommands, AMonitorErrorIsTheCommandsError) {
  const std::expected<std::vector<tarnwick::MonitorRect>, std::string> broken =
      std::unexpected(std::string("no display"));
  EXPECT_EQ(tarnwick::game_window_info(broken).error(), "no display");
  EXPECT_EQ(tarnwick::game_window_set(1280, 720, broken).error(), "no display");
}

// Through the command table, as the page calls them.
TEST(GameCommands, AnswerThroughTheDispatcherWithTheShellsScreens) {
  tarnwick::fake::TempDir dir;
  auto scene = tarnwick::fake::build_standard_home(dir.path() / "alice");
  HomeVariable home(scene.home);
  tarnwick::testing::TestApp t;
  using Result = std::pair<std::string, std::string>;

  auto local = t.call("local_game");
  ASSERT_EQ(local.first, "value") << local.second;
  EXPECT_EQ(nlohmann::json::parse(local.second)["installedMods"], nlohmann::json::parse("[1559212036,1564026768]"));
  EXPECT_EQ(t.call("steam_client"), Result("value", R"({"running":false,"signedIn":false})"));
  auto profiles = t.call("dayz_profiles");
  ASSERT_EQ(profiles.first, "value");
  EXPECT_EQ(nlohmann::json::parse(profiles.second)["playerName"], "Sam");

  // The shell's screens: a 2560 x 1440 primary listed second, and a copy of it.
  platform::desktop::MonitorArea small{0, 0, 1920, 1080}, big{1920, 0, 2560, 1440};
  t.shell.screens = platform::desktop::Monitors{big, {small, big, big}};
  auto info = t.call("game_window_info");
  ASSERT_EQ(info.first, "value") << info.second;
  auto json = nlohmann::json::parse(info.second);
  EXPECT_EQ(json["saved"], nlohmann::json::parse(R"({"x":320,"y":180,"width":1280,"height":720})"));
  EXPECT_EQ(json["choices"].back()["label"], "2560 × 1440 (fills your main screen)");
  EXPECT_EQ(json["choices"][3]["label"], "1920 × 1080");

  t.shell.screens = std::unexpected(std::string("no display to list the screens of"));
  EXPECT_EQ(t.call("game_window_info"), Result("error", "no display to list the screens of"));
  EXPECT_EQ(t.call("game_window_set", R"({"width":1280,"height":720})"),
            Result("error", "no display to list the screens of"));
}

TEST(GameCommands, GameRunningReadsTheFlag) {
  std::atomic<bool> flag{true};
  EXPECT_TRUE(tarnwick::game_running(flag));
  flag = false;
  EXPECT_FALSE(tarnwick::game_running(flag));
}

}  // namespace
