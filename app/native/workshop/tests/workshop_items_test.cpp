/*
 * Checks the building of the item-details address and the command that fetches it, the latter
 * called through TestApp against a scripted DevServer. The path test needs no server; the command
 * test points TARNWICK_BACKEND_URL at its own scenario, makes its calls, then reads back which
 * requests arrived.
 */
#include "workshop/workshop_items.hpp"

#include <gtest/gtest.h>

#include "testing/devserver.hpp"
#include "testing/test_app.hpp"

namespace {

using namespace tarnwick::workshop;
using tarnwick::testing::DevServer;
using tarnwick::testing::fault_rule;
using tarnwick::testing::TestApp;

TEST(WorkshopItemsPath, OneToSixtyNonZeroIdsInTheOrderGiven) {
  EXPECT_EQ(workshop_items_path("http://b", std::vector<std::uint64_t>{7, 7, 9}), "http://b/v1/workshop/items?ids=7,7,9");
  std::vector<std::uint64_t> sixty(60, 5);
  EXPECT_TRUE(workshop_items_path("http://b", sixty));
  // Sixty copies of one id pass, so repeats count toward the limit and a sixty-first copy breaks
  // it.
  sixty.push_back(5);
  for (const auto& ids : {std::vector<std::uint64_t>{}, sixty, std::vector<std::uint64_t>{1, 0}})
    EXPECT_EQ(workshop_items_path("http://b", ids).error(), "1 to 60 Workshop ids");
}

TEST(FetchWorkshopItemsCommand, AsksTheBackendOfTheSettingAndAnswersItsBytes) {
  TestApp t;
  // The rules are used up in turn: the first call gets the JSON, the second the 404.
  const auto base = DevServer::get().scenario({fault_rule("/v1/workshop/items", {{"json", {{"items", {1}}}}}, 1),
                                               fault_rule("/v1/workshop/items", {{"status", 404}}, 1)});
  ::setenv("TARNWICK_BACKEND_URL", base.c_str(), 1);
  // The page's own base address plays no part.
  EXPECT_EQ(t.call("fetch_workshop_items", R"({"base":"http://127.0.0.1:9","ids":[7,7,9]})"),
            std::make_pair(std::string("bytes"), std::string(R"({"items":[1]})")));
  EXPECT_EQ(t.call("fetch_workshop_items", R"({"base":null,"ids":[7]})"), std::make_pair(std::string("error"), std::string("HTTP 404")));
  EXPECT_EQ(t.call("fetch_workshop_items", R"({"base":null,"ids":[]})"),
            std::make_pair(std::string("error"), std::string("1 to 60 Workshop ids")));
  const auto log = DevServer::get().requests(base);
  // Three calls but two requests: the empty id list is refused before anything is sent.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["query"], "?ids=7,7,9");
  ::setenv("TARNWICK_BACKEND_URL", "http://127.0.0.1:1", 1);
}

}  // namespace
