#include "shell/deep_links.hpp"

#include <gtest/gtest.h>

#include "testing/test_app.hpp"

namespace tarnwick {
namespace {

using testing::TestApp;
using Events = std::vector<std::pair<std::string, std::string>>;

TEST(JoinLink, Grammar) {
  struct Case {
    const char* link;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"tarnwick://join/203.0.113.5:2302", "203.0.113.5:2302"},
      {"tarnwick://join/203.0.113.5:2302/", "203.0.113.5:2302"},
      {"tarnwick://join/203.0.113.5:2302///", "203.0.113.5:2302"},
      {"tarnwick://join/203.0.113.5:002302", "203.0.113.5:2302"},
      {"tarnwick://join/10.0.0.1:02302/", "10.0.0.1:2302"},
      {"tarnwick://join/0.0.0.0:65535", "0.0.0.0:65535"},
      {"tarnwick://join/203.0.113.5:0", std::nullopt},
      {"tarnwick://join/203.0.113.5:000", std::nullopt},
      {"tarnwick://join/203.0.113.5", std::nullopt},
      {"tarnwick://join/203.0.113.5:", std::nullopt},
      {"tarnwick://join/203.0.113.256:2302", std::nullopt},
      {"tarnwick://join/203.0.113.05:2302", std::nullopt},
      {"tarnwick://join/203.0.113.5:65536", std::nullopt},
      {"tarnwick://join/203.0.113.5:2302?x=1", std::nullopt},
      {"tarnwick://join/203.0.113.5:2302#x", std::nullopt},
      {"tarnwick://join/203.0.113.5:2302/x", std::nullopt},
      {"tarnwick://JOIN/203.0.113.5:2302", std::nullopt},
      {"TARNWICK://join/203.0.113.5:2302", std::nullopt},
      {"tarnwick://join/example.com:2302", std::nullopt},
      {"tarnwick://join/[::1]:2302", std::nullopt},
      {"tarnwick://join/1.2.3:2302", std::nullopt},
      {"tarnwick://join/1.2.3.4.5:2302", std::nullopt},
      {"tarnwick://join/1.2.3.4:+2302", std::nullopt},
      {"tarnwick://join/ 1.2.3.4:2302", std::nullopt},
      {"tarnwick://join/1..3.4:2302", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_join_link(c.link), c.want) << c.link;
}

TEST(StartLinks, OnlyASingleArgumentOfTheScheme) {
  struct Case {
    std::vector<std::string> argv;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {{"tarnwick", "tarnwick://join/1.2.3.4:2302"}, {"tarnwick://join/1.2.3.4:2302"}},
      {{"tarnwick", "TARNWICK://join/1.2.3.4:2302"}, {"tarnwick://join/1.2.3.4:2302"}},
      {{"tarnwick", "tarnwick://join/1.2.3.4:2302", "tarnwick://join/1.2.3.5:2302"}, {}},
      {{"tarnwick"}, {}},
      {{"tarnwick", "--automation"}, {}},
      {{"tarnwick", "https://example.com/"}, {}},
      {{"tarnwick", "tarnwickx://join/1.2.3.4:2302"}, {}},
      {{"tarnwick", "/path/to/file"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(start_links(c.argv), c.want) << c.argv.size();
}

TEST(DeepLinks, AJoinLinkWaitsAndIsAnnounced) {
  TestApp t;
  handle_deep_link(t.app, "tarnwick://join/203.0.113.5:2302/");
  handle_deep_link(t.app, "tarnwick://join/198.51.100.7:27016");
  EXPECT_EQ(t.shell.events(), (Events{{"join-link", "\"203.0.113.5:2302\""}, {"join-link", "\"198.51.100.7:27016\""}}));
  // One slot: the newer link replaced the older one, and it is taken once.
  EXPECT_EQ(t.call("take_join_link"), std::make_pair(std::string("value"), std::string("\"198.51.100.7:27016\"")));
  EXPECT_EQ(t.call("take_join_link"), std::make_pair(std::string("value"), std::string("null")));
}

TEST(DeepLinks, OtherLinksAreIgnoredSilently) {
  TestApp t;
  handle_deep_link(t.app, "tarnwick://join/203.0.113.5:0");
  handle_deep_link(t.app, "tarnwick://settings");
  // A refused sign-in answer is never tried as a join link.
  handle_deep_link(t.app, "tarnwick://signed-in/join/203.0.113.5:2302");
  EXPECT_TRUE(t.shell.events().empty());
  EXPECT_FALSE(take_join_link(t.app));
}

TEST(DeepLinks, ASecondStartRaisesTheWindowThenHandlesItsLinksInOrder) {
  TestApp t;
  on_second_instance(t.app,
                     {"/usr/bin/tarnwick", "--x", "tarnwick://join/203.0.113.5:2302", "TARNWICK://join/192.0.2.1:2302",
                      "tarnwick://join/198.51.100.7:27016"},
                     "/home/u");
  EXPECT_EQ(t.shell.events(), (Events{{"<raise>", ""},
                                      {"join-link", "\"203.0.113.5:2302\""},
                                      {"join-link", "\"198.51.100.7:27016\""}}));
}

TEST(DeepLinks, ASecondStartWithoutLinksOnlyRaisesTheWindow) {
  TestApp t;
  on_second_instance(t.app, {"/usr/bin/tarnwick"}, "/");
  EXPECT_EQ(t.shell.events(), (Events{{"<raise>", ""}}));
}

}  // namespace
}  // namespace tarnwick
