// The command bodies read the real home: pointed at a fake one through HOME,
// they report it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fake_home/fake_home.hpp"
#include "game_window/game_window.hpp"
#include "lib/game_watch.hpp"
#include "lib/local_game.hpp"
#include "platform/fs.hpp"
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
  auto set = tarnwick::game_window_set(1600, 900, screens);
  ASSERT_TRUE(set) << set.error();
  EXPECT_EQ(set->dump(), R"({"x":160,"y":90,"width":1600,"height":900})");
  EXPECT_NE(platform::read_file(scene.documents / "DayZ/DayZ.cfg")->find("WindowWidth=1600;"), std::string::npos);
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
