// Reading the simulated Steam's scenario files.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fs.hpp"
#include "sim_steam.hpp"

namespace vestrel_steam {
namespace {

TEST(Scenario, ShippedScenariosRead) {
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TARNWICK_STEAM_SCENARIOS)) {
    auto text = platform::read_file(entry.path());
    ASSERT_TRUE(text) << entry.path();
    auto scenario = read_scenario(*text);
    EXPECT_TRUE(scenario) << entry.path() << ": " << scenario.error();
    ++n;
  }
  EXPECT_GT(n, 0u);
}

TEST(Scenario, ItemsStartFromTheDefaultItemAndAnswersReadBothForms) {
  auto s = read_scenario(R"({
    "steam": "version_mismatch",
    "default_item": {"listed": false, "download": {"takes_ms": 5000}},
    "items": [{"id": 7, "subscribe": "never", "unsubscribe": {"result": 15, "after_ms": 10}}]
  })");
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->init_code, 3);
  ASSERT_EQ(s->items.size(), 1u);
  const auto& item = s->items[0];
  EXPECT_FALSE(item.listed);
  EXPECT_EQ(item.download.takes, std::chrono::milliseconds(5000));
  EXPECT_TRUE(item.subscribe.never);
  EXPECT_EQ(item.unsubscribe.result, 15);
  EXPECT_EQ(item.unsubscribe.after, std::chrono::milliseconds(10));
}

TEST(Scenario, RefusedCallsAndAMachineWithoutAClient) {
  auto s = read_scenario(R"({"steam": "no_client", "details": "refused", "items": [{"id": 7, "subscribe": "refused"}]})");
  ASSERT_TRUE(s) << s.error();
  // Valve's library's own failure there: generic, and silent about Steam not running.
  EXPECT_EQ(s->init_code, 1);
  EXPECT_EQ(s->init_message.find("not running"), std::string::npos);
  EXPECT_FALSE(s->steam_running);
  EXPECT_TRUE(s->details.refused);
  EXPECT_TRUE(s->items.at(0).subscribe.refused);
  EXPECT_FALSE(s->items.at(0).unsubscribe.refused);
}

TEST(Scenario, MistakesAreNamed) {
  struct Case {
    std::string text;
    std::string names;
  };
  const Case cases[] = {
      {R"({"item": []})", "\"item\""},
      {R"({"items": [{"title": "no id"}]})", "\"id\""},
      {R"({"items": [{"id": 1, "download": {"byte": 5}}]})", "\"byte\""},
      {R"({"steam": "asleep"})", "asleep"},
      {R"({"details": "later"})", "never"},
      {R"({"time_scale": 0})", "time_scale"},
      {R"({"items": [{"id": "1"}]})", ""},
      {"{", ""},
  };
  for (const auto& c : cases) {
    auto s = read_scenario(c.text);
    ASSERT_FALSE(s) << c.text;
    EXPECT_NE(s.error().find(c.names), std::string::npos) << s.error();
  }
}

}  // namespace
}  // namespace vestrel_steam
