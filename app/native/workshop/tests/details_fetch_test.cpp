#include "workshop/details_fetch.hpp"

#include <gtest/gtest.h>

#include "testing/devserver.hpp"

namespace {

using namespace tarnwick::workshop;
using tarnwick::testing::DevServer;
using tarnwick::testing::fault_rule;

nlohmann::json reply(std::initializer_list<nlohmann::json> items) {
  return {{"response", {{"result", 1}, {"resultcount", items.size()}, {"publishedfiledetails", items}}}};
}

std::vector<std::uint64_t> ids_from(std::uint64_t first, std::size_t count) {
  std::vector<std::uint64_t> ids;
  for (std::size_t i = 0; i < count; ++i) ids.push_back(first + i);
  return ids;
}

TEST(FetchPublishedFileDetails, ChunksOfAHundredAndAFailedChunkFailsTheWholeCall) {
  const std::string path(kDetailsPath);
  const auto base = DevServer::get().scenario({{{"path", path}, {"after", 2}, {"respond", {{"status", 500}}}}});
  auto result = fetch_published_file_details_from(base, ids_from(100000, 250));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "HTTP 500");
  const auto log = DevServer::get().requests(base);
  ASSERT_EQ(log.size(), 3u);
  const std::string counts[] = {"itemcount=100&", "itemcount=100&", "itemcount=50&"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(log[i]["body"].get<std::string>().starts_with(counts[i])) << log[i]["body"];
    EXPECT_EQ(log[i]["method"], "POST");
    EXPECT_EQ(log[i]["path"], path);
    EXPECT_EQ(log[i]["headers"]["content-type"], "application/x-www-form-urlencoded");
    EXPECT_FALSE(log[i]["headers"].contains("user-agent"));
  }
  EXPECT_TRUE(log[2]["body"].get<std::string>().ends_with("&publishedfileids%5B49%5D=100249"));
}

TEST(FetchPublishedFileDetails, KeepsItemsWithResultOneAndDropsIdZero) {
  const std::string path(kDetailsPath);
  const auto body = reply({{{"publishedfileid", "7"}, {"result", 1}, {"hcontent_file", "123"}, {"time_updated", 1700}},
                           {{"publishedfileid", "8"}, {"result", 9}},
                           {{"publishedfileid", 9}, {"result", 1}}});
  const auto base = DevServer::get().scenario({fault_rule(path, {{"json", body}})});
  auto result = fetch_published_file_details_from(base, std::vector<std::uint64_t>{7, 0, 8, 9});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, (PublishedVersions{{7, {123, 1700}}, {9, {0, 0}}}));
  EXPECT_EQ(DevServer::get().requests(base)[0]["body"],
            "itemcount=3&publishedfileids%5B0%5D=7&publishedfileids%5B1%5D=8&publishedfileids%5B2%5D=9");
}

TEST(FetchPublishedFileDetails, TheDevBackendsStandInAnswersUnknownIdsWithoutDetails) {
  auto result = fetch_published_file_details_from(DevServer::get().origin(), std::vector<std::uint64_t>{1, 2});
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->empty());
}

TEST(FetchPublishedFileDetails, RedirectsBadRepliesAndHugeRepliesAreErrors) {
  const std::string path(kDetailsPath);
  const std::pair<nlohmann::json, std::string> cases[] = {
      {{{"redirect", {{"count", 1}, {"to", "/_echo"}}}}, "HTTP 302"},
      {{{"html", true}}, ""},  // the reader's complaint
      {{{"bytes", 11 * 1024 * 1024}}, "response too large"},
      {{{"json", {{"response", {{"result", 2}, {"publishedfiledetails", nlohmann::json::array()}}}}}}, ""},
  };
  for (const auto& [respond, text] : cases) {
    const auto base = DevServer::get().scenario({fault_rule(path, respond)});
    auto result = fetch_published_file_details_from(base, std::vector<std::uint64_t>{7});
    ASSERT_FALSE(result) << respond;
    if (!text.empty()) {
      EXPECT_EQ(result.error(), text);
    }
    EXPECT_EQ(DevServer::get().requests(base).size(), 1u);
  }
  // Nothing to ask: nothing is sent.
  const auto base = DevServer::get().scenario();
  EXPECT_TRUE(fetch_published_file_details_from(base, std::vector<std::uint64_t>{0}));
  EXPECT_TRUE(DevServer::get().requests(base).empty());
}

TEST(SteamWebApiUrl, HttpsOrPlainHttpToThisMachineOnly) {
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"https://api.steampowered.com", "https://api.steampowered.com"},
      {" https://api.example.com/// ", "https://api.example.com"},
      {"http://127.0.0.1:8787/", "http://127.0.0.1:8787"},
      {"http://localhost:1", "http://localhost:1"},
      {"http://api.steampowered.com", std::nullopt},
      {"ftp://127.0.0.1", std::nullopt},
      {"https://a b", std::nullopt},
      {"", std::nullopt},
  };
  for (auto [value, url] : cases) {
    auto got = normalise_steam_web_api_url(value);
    EXPECT_EQ(got ? std::optional<std::string_view>(*got) : std::nullopt, url) << value;
  }
  ::setenv("TARNWICK_STEAM_WEB_API_URL", "http://192.0.2.1", 1);
  EXPECT_FALSE(fetch_published_file_details(std::vector<std::uint64_t>{1}));
  ::unsetenv("TARNWICK_STEAM_WEB_API_URL");
  ::unsetenv("VESTREL_STEAM_WEB_API_URL");
  EXPECT_EQ(steam_web_api_url(), "https://api.steampowered.com");
}

}  // namespace
