// The description and mods read from a server's rules, and the 60-second cache.
#include <gtest/gtest.h>

#include "a2s_encode.hpp"
#include "live/tests/fake_live.hpp"

namespace tarnwick::live {
namespace {

using namespace testing;
using tarnwick::fake::BlobMod;
using tarnwick::fake::ModBlob;

vornick::RulesList rules_with(const ModBlob& blob, std::size_t chunk = 64) {
  vornick::RulesList rules{{"dayzmod", "1"}, {"allowedBuild", "0"}};
  for (auto& r : tarnwick::fake::mod_chunk_rules(tarnwick::fake::escape_mod_blob(tarnwick::fake::encode_mod_blob(blob)), chunk))
    rules.push_back(std::move(r));
  return rules;
}

ModBlob two_mods(std::optional<std::string> description) {
  ModBlob blob;
  blob.mods = {BlobMod{1, 1559212036, "CF", {}}, BlobMod{2, 18446744073709551615ull, "Big id", {}}};
  blob.description = std::move(description);
  return blob;
}

TEST(DetailsFromRules, DescriptionModsAndCompleteness) {
  struct Case {
    const char* what;
    vornick::RulesList rules;
    const char* json;
  };
  auto overflowing = two_mods("Welcome");
  overflowing.overflow = 3;
  auto missing_chunk = rules_with(two_mods("Welcome"), 16);
  missing_chunk.erase(missing_chunk.begin() + 3);
  const Case cases[] = {
      {"no mod rules", {{"dayzmod", "1"}}, R"({"key":"k","description":null,"mods":[],"complete":true})"},
      {"mods and a description", rules_with(two_mods("  Welcome, survivor  ")),
       R"({"key":"k","description":"  Welcome, survivor  ","mods":[{"id":1559212036,"name":"CF"},)"
       R"({"id":18446744073709551615,"name":"Big id"}],"complete":true})"},
      {"only white space", rules_with(two_mods(" \r\n\t\xE3\x80\x80 ")),
       R"({"key":"k","description":null,"mods":[{"id":1559212036,"name":"CF"},)"
       R"({"id":18446744073709551615,"name":"Big id"}],"complete":true})"},
      {"overflow", rules_with(overflowing),
       R"({"key":"k","description":"Welcome","mods":[{"id":1559212036,"name":"CF"},)"
       R"({"id":18446744073709551615,"name":"Big id"}],"complete":false})"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_json(details_from_rules("k", c.rules)).dump(), c.json) << c.what;
  EXPECT_FALSE(details_from_rules("k", missing_chunk).complete) << "a chunk missing";
}

struct DetailsTest : ::testing::Test {
  DetailsTest() {
    f.pool->rules_payloads[addr(kKey)] = tarnwick::fake::encode_rules(rules_with(two_mods("Hello")));
  }
  std::expected<ServerDetails, std::string> details(const std::string& key, bool fresh) {
    auto got = f.spawn(server_details(*f.state, key, fresh));
    f.run();
    return got->value();
  }
  std::size_t rules_queries() const { return f.pool->starts.size(); }

  static constexpr const char* kKey = "8.8.4.4:27016";
  FakeLive f;
};

TEST_F(DetailsTest, AnAnswerIsReusedForFiftyNineWholeSecondsUnlessFreshIsAsked) {
  auto first = details(kKey, false);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->description, "Hello");
  EXPECT_EQ(first->mods.size(), 2u);
  EXPECT_EQ(rules_queries(), 1u);
  const Instant stored = f.state->lock()->details.at(addr(kKey)).fetched_at;

  f.clock->advance(stored + 59999ms - f.clock->now());
  EXPECT_EQ(details("8.8.4.4:027016", false), first) << "the stored key text comes back";
  EXPECT_EQ(rules_queries(), 1u);
  EXPECT_TRUE(details(kKey, true));
  EXPECT_EQ(rules_queries(), 2u) << "fresh ignores the stored answer";

  const Instant restored = f.state->lock()->details.at(addr(kKey)).fetched_at;
  f.clock->advance(restored + 60s - f.clock->now());
  EXPECT_TRUE(details(kKey, false));
  EXPECT_EQ(rules_queries(), 3u) << "60 seconds old: asked again";
}

TEST_F(DetailsTest, TheCacheIsEmptiedWholeWhenAnInsertionFindsTwoHundredAndOneEntries) {
  const auto now = f.clock->now();
  auto fill = [&](std::size_t n) {
    auto maps = f.state->lock();
    maps->details.clear();
    for (std::uint32_t i = 0; i < n; ++i)
      maps->details[Address(asio::ip::address_v4(0x2D000000 + i), 27016)] = DetailsEntry{now, ServerDetails{}};
  };
  fill(200);
  ASSERT_TRUE(details(kKey, false));
  EXPECT_EQ(f.state->lock()->details.size(), 201u);
  fill(201);
  ASSERT_TRUE(details(kKey, true));
  auto maps = f.state->lock();
  EXPECT_EQ(maps->details.size(), 1u);
  EXPECT_TRUE(maps->details.contains(addr(kKey)));
}

TEST_F(DetailsTest, FailuresStoreNothingAndRefusalsSendNothing) {
  f.pool->rules_payloads[addr("9.9.9.9:27016")] = "\x45\x01";  // truncated
  struct Case {
    std::string key;
    std::string error;
    std::size_t queries;  // Rules exchanges it causes
  };
  const Case cases[] = {
      {"9.9.9.8:27016", "timeout", 1},
      {"9.9.9.9:27016", vornick::QueryError::truncated().message(), 1},
      {"192.168.1.5:2303", "not a public server address", 0},
      {"8.8.4.4:0", "not a public server address", 0},
  };
  for (const auto& c : cases) {
    const auto before = rules_queries();
    EXPECT_EQ(details(c.key, false), std::unexpected(c.error)) << c.key;
    EXPECT_EQ(rules_queries() - before, c.queries) << c.key;
  }
  EXPECT_TRUE(f.state->lock()->details.empty());
  EXPECT_EQ(details("9.9.9.8:27016", false), std::unexpected(std::string("timeout")));
  EXPECT_EQ(rules_queries(), 3u) << "a failure is asked again";
}

TEST_F(DetailsTest, WhilePausedEvenAStoredAnswerIsRefused) {
  ASSERT_TRUE(details(kKey, false));
  f.state->game_running = true;
  EXPECT_EQ(details(kKey, false), std::unexpected(std::string(kPausedText)));
  f.state->game_running = false;
  f.state->window_minimised = true;
  EXPECT_EQ(details(kKey, true), std::unexpected(std::string(kPausedText)));
  EXPECT_EQ(rules_queries(), 1u);
}

TEST_F(DetailsTest, EachExchangePassesTheGateWithTheRoundsAndTouchesNoLiveRecord) {
  auto keys = public_keys(4);
  live_visible(f.context(), keys, false);
  f.run(f.clock->start() + 50ms);
  auto got = f.spawn(server_details(*f.state, kKey, false));
  f.run();
  ASSERT_TRUE(got->has_value() && (*got)->has_value());
  const auto starts = f.pool->start_times();
  std::vector<Instant> sorted = starts;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 1; i < sorted.size(); ++i) EXPECT_GE(sorted[i] - sorted[i - 1], 200ms);
  EXPECT_FALSE(f.state->lock()->last_queried.contains(addr(kKey)));
  EXPECT_EQ(f.emitted.size(), 4u) << "details emit no live event";
}

}  // namespace
}  // namespace tarnwick::live
