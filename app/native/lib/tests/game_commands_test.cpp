// The command bodies read the real home: pointed at a fake one through HOME,
// they report it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fake_home/fake_home.hpp"
#include "game_window/game_window.hpp"
#include "lib/game_watch.hpp"
#include "lib/local_game.hpp"
#include "profiles/profiles.hpp"

namespace {

namespace fs = std::filesystem;

class HomeVariable {
 public:
  explicit HomeVariable(const fs::path& home) {
    if (const char* old = std::getenv("HOME")) old_ = old;
    ::setenv("HOME", home.c_str(), 1);
  }
  ~HomeVariable() {
    if (old_) ::setenv("HOME", old_->c_str(), 1);
    else ::unsetenv("HOME");
  }

 private:
  std::optional<std::string> old_;
};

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

TEST(GameCommands, GameRunningReadsTheFlag) {
  std::atomic<bool> flag{true};
  EXPECT_TRUE(tarnwick::game_running(flag));
  flag = false;
  EXPECT_FALSE(tarnwick::game_running(flag));
}

}  // namespace
