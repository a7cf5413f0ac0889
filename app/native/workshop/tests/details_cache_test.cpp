#include "workshop/details_cache.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace {

using namespace tarnwick::workshop;
using namespace std::chrono_literals;
using tarnwick::mods::AcfItem;
using Ids = std::vector<std::uint64_t>;

// A cache with a fake clock, a fetcher that records what it was asked and
// answers what the test says, and background fetches that wait until the
// test runs them.
struct Rig {
  std::shared_ptr<MonoClock::time_point> clock = std::make_shared<MonoClock::time_point>(MonoClock::time_point{} + 1000h);
  std::shared_ptr<std::vector<Ids>> asked = std::make_shared<std::vector<Ids>>();
  std::shared_ptr<std::expected<PublishedVersions, std::string>> answer =
      std::make_shared<std::expected<PublishedVersions, std::string>>(PublishedVersions{});
  std::shared_ptr<std::deque<std::function<void()>>> background = std::make_shared<std::deque<std::function<void()>>>();
  DetailsSource source;

  Rig() {
    source.now = [c = clock] { return *c; };
    source.fetcher = [asked = asked, answer = answer](std::span<const std::uint64_t> ids) {
      asked->emplace_back(ids.begin(), ids.end());
      return *answer;
    };
    source.start = [b = background](std::function<void()> work) {
      b->push_back(std::move(work));
      return true;
    };
  }
  void advance(std::chrono::seconds s) { *clock += s; }
  PublishedVersions scan(const Ids& ids) { return refresh_workshop_details(source, ids, false); }
  PublishedVersions check(const Ids& ids) { return refresh_workshop_details(source, ids, true); }
  void finish_background() {
    while (!background->empty()) {
      auto work = std::move(background->front());
      background->pop_front();
      work();
    }
  }
  std::size_t fetches() const { return asked->size(); }
};

const PublishedVersion kV1{.content_manifest = 11, .time_updated = 1000};

TEST(RefreshWorkshopDetails, AScanNeverWaitsALaterScanSeesWhatTheBackgroundFetchFound) {
  Rig r;
  *r.answer = PublishedVersions{{1, kV1}};
  EXPECT_TRUE(r.scan({1, 2}).empty());
  EXPECT_EQ(r.fetches(), 0u);
  ASSERT_EQ(r.background->size(), 1u);
  // While it runs, nothing else fetches, not even a check, which doesn't wait.
  EXPECT_TRUE(r.check({1, 2}).empty());
  EXPECT_EQ(r.background->size(), 1u);
  r.finish_background();
  EXPECT_EQ(*r.asked, (std::vector<Ids>{{1, 2}}));
  EXPECT_EQ(r.scan({1, 2}), (PublishedVersions{{1, kV1}}));
  EXPECT_TRUE(r.background->empty());
}

TEST(RefreshWorkshopDetails, ACheckFetchesTenSecondsAfterTheLastFetchAndWaits) {
  Rig r;
  r.check({1});
  r.advance(9s);
  *r.answer = PublishedVersions{{1, kV1}};
  EXPECT_TRUE(r.check({1}).empty());
  EXPECT_EQ(r.fetches(), 1u);
  r.advance(1s);
  EXPECT_EQ(r.check({1}), (PublishedVersions{{1, kV1}}));
  EXPECT_EQ(r.fetches(), 2u);
}

TEST(RefreshWorkshopDetails, ANewIdWaitsSixtySecondsAndThenAllIdsAreAsked) {
  Rig r;
  r.check({1, 2});
  r.advance(59s);
  r.scan({1, 2, 3});
  EXPECT_TRUE(r.background->empty());
  r.advance(1s);
  r.scan({1, 2, 3});
  r.finish_background();
  EXPECT_EQ(r.asked->back(), (Ids{1, 2, 3}));
  // Known ids alone wait the full 300 s.
  r.advance(299s);
  r.scan({1, 2, 3});
  EXPECT_TRUE(r.background->empty());
  r.advance(1s);
  r.scan({1, 2, 3});
  EXPECT_EQ(r.background->size(), 1u);
}

TEST(RefreshWorkshopDetails, AFailureRetriesNewIdsAtOnceAndKnownOnesAMinuteLater) {
  Rig r;
  r.check({1});  // succeeds: 1 is asked
  r.advance(300s);
  *r.answer = std::unexpected(std::string("HTTP 500"));
  r.check({1, 2});  // fails: counts as 240 s ago, and 2 stays unasked
  EXPECT_EQ(r.fetches(), 2u);
  EXPECT_TRUE(r.source.cache->versions.empty());
  r.scan({1});
  EXPECT_TRUE(r.background->empty());  // 1 was asked: wait until 300 s
  r.scan({1, 2});
  EXPECT_EQ(r.background->size(), 1u);  // 2 never was: at once
  *r.answer = PublishedVersions{};
  r.finish_background();
  r.advance(60s);
  r.scan({1, 2});  // all asked, 60 s after a success: not due
  EXPECT_TRUE(r.background->empty());
}

TEST(RefreshWorkshopDetails, IdsWithoutDetailsStillCountAsAskedAfterASuccess) {
  Rig r;
  *r.answer = PublishedVersions{{1, kV1}};  // 2 came back with another result
  r.check({1, 2});
  r.advance(60s);
  r.scan({1, 2});
  EXPECT_TRUE(r.background->empty());
}

TEST(RefreshWorkshopDetails, AFetchThatCanNotStartDoesNotBlockTheNextOne) {
  Rig r;
  r.source.start = [](std::function<void()>) { return false; };
  r.scan({1});
  EXPECT_EQ(r.fetches(), 0u);
  {
    std::lock_guard lock(r.source.cache->mutex);
    EXPECT_FALSE(r.source.cache->in_flight);
  }
  r.check({1});  // 1 was never asked: due at once
  EXPECT_EQ(r.fetches(), 1u);
}

TEST(RefreshWorkshopDetails, WithoutAFetcherNothingHappens) {
  Rig r;
  r.source.fetcher = nullptr;
  EXPECT_TRUE(r.check({1}).empty());
  EXPECT_EQ(r.fetches(), 0u);
}

TEST(OutdatedByDetails, ManifestIdsDecideWhenBothAreKnownElseTheTimes) {
  struct Case {
    std::string manifest;
    std::uint64_t timeupdated;
    PublishedVersion published;
    bool outdated;
  };
  const Case cases[] = {
      {" 123 ", 1000, {123, 5000}, false},
      {"123", 5000, {124, 1000}, true},
      {"+123", 0, {124, 0}, true},
      {"0", 1000, {124, 1001}, true},
      {"", 1000, {124, 1000}, false},
      {"", 0, {124, 1001}, false},
      {"12a", 1000, {124, 1001}, true},
      {"123", 1000, {0, 1001}, true},
      {"-5", 1000, {5, 999}, false},
  };
  for (const auto& c : cases) {
    AcfItem item;
    item.manifest = c.manifest;
    item.timeupdated = c.timeupdated;
    EXPECT_EQ(outdated_by_details(item, &c.published), c.outdated) << c.manifest << " " << c.timeupdated;
  }
  EXPECT_FALSE(outdated_by_details(AcfItem{.timeupdated = 1}, nullptr));
}

}  // namespace
