#include "shell/shell_commands.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "testing/test_app.hpp"
#include "platform/fs.hpp"
#include "platform/tests/eventually.hpp"

namespace tarnwick {
namespace {

using testing::TestApp;

TEST(OpenLink, AcceptsOnlyPlainWebLinks) {
  struct Case {
    std::string url;
    bool ok;
  };
  const Case cases[] = {
      {"https://example.com/page?x=1#y", true},
      {"https://", true},  // passes the check; the opener decides
      {"https:/", false},
      {"http://example.com", false},
      {"HTTPS://example.com", false},
      {"Https://example.com", false},
      {" https://example.com", false},
      {"https://exa mple.com", false},
      {"https://example.com\t", false},
      {"https://example.com\n", false},
      {"https://example.com/\"onload", false},
      {"https://example.com/\xC2\xA0", false},      // no-break space
      {"https://example.com/\xC2\x85", false},      // next line
      {"https://example.com/\xE2\x80\x83", false},  // em space
      {"https://example.com/\xE2\x80\xA8", false},  // line separator
      {"https://example.com/\xE3\x80\x80", false},  // ideographic space
      {"https://example.com/\x7F", false},
      {"https://example.com/caf\xC3\xA9", true},
      {"https://example.com/\xE2\x80\x8B", true},  // zero-width space is not white space
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_web_link(c.url), c.ok) << c.url;
}

TEST(OpenLink, RefusedLinksOpenNothing) {
  TestApp t;
  EXPECT_EQ(t.call("open_link", R"({"url":"http://example.com"})"),
            std::make_pair(std::string("error"), std::string("not a web link")));
  EXPECT_EQ(t.call("open_link", R"j({"url":"javascript:alert(1)"})j"),
            std::make_pair(std::string("error"), std::string("not a web link")));
}

TEST(ShellCommands, TestModeFollowsTheSettingAtEveryCall) {
  TestApp t;
  ::unsetenv("VESTREL_DRY_RUN");
  const std::pair<const char*, const char*> cases[] = {
      {"1", "true"}, {"true", "true"}, {"TRUE", "false"}, {" 1", "false"}, {"yes", "false"}, {"", "false"}};
  for (auto [set, want] : cases) {
    ::setenv("TARNWICK_DRY_RUN", set, 1);
    EXPECT_EQ(t.call("join_dry_run").second, want) << set;
  }
  ::unsetenv("TARNWICK_DRY_RUN");
  EXPECT_EQ(t.call("join_dry_run").second, "false");
}

TEST(ShellCommands, GameRunningAnswersTheWatchersFlag) {
  TestApp t;
  EXPECT_EQ(t.call("game_running").second, "false");
  t.app.state()->live_state->game_running = true;
  EXPECT_EQ(t.call("game_running").second, "true");
}

TEST(ShellCommands, MarksWriteTheMeasureFileAndListEndsTheApp) {
  auto file = std::filesystem::temp_directory_path() / "tarnwick-marks-test.json";
  std::filesystem::remove(file);
  ::unsetenv("VESTREL_MEASURE");
  ::unsetenv("TARNWICK_MEASURE");
  {
    TestApp t;
    EXPECT_EQ(t.call("startup_mark", R"({"name":"list"})").first, "value");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(t.shell.exit_requests.empty());
  }
  ::setenv("TARNWICK_MEASURE", file.c_str(), 1);
  ::setenv("TARNWICK_FIXTURE", "+1203", 1);
  TestApp t;
  t.app.state()->startup_timer->mark("main");
  t.app.state()->startup_timer->mark("window");
  auto js = t.call("startup_mark", R"({"name":"js"})");
  EXPECT_EQ(t.call("startup_mark", R"({"name":"js"})"), js);  // the first value, both times
  EXPECT_EQ(t.call("fixture_count").second, "1203");
  auto doc = nlohmann::json::parse(platform::read_file(file).value_or("{}"));
  ASSERT_EQ(doc["marks"].size(), 3u);
  EXPECT_EQ(doc["marks"][0]["name"], "main");
  EXPECT_EQ(doc["marks"][1]["name"], "window");
  EXPECT_EQ(doc["marks"][2]["name"], "js");

  t.call("startup_mark", R"({"name":"list"})");
  // The exit request follows 50 ms later.
  EXPECT_TRUE(platform::testing::eventually([&] {
    std::lock_guard lock(t.shell.mutex);
    return !t.shell.exit_requests.empty();
  }));
  std::lock_guard lock(t.shell.mutex);
  EXPECT_EQ(t.shell.exit_requests, std::vector<int>{0});
  ::unsetenv("TARNWICK_MEASURE");
  ::unsetenv("TARNWICK_FIXTURE");
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace tarnwick
