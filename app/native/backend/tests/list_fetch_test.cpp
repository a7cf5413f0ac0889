// The list fetch commands against the dev backend, with the disk cache.
#include "backend/list_fetch.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "testing/devserver.hpp"
#include "platform/tests/scratch_dir.hpp"
#include "platform/fs.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::DevServer;
using testing::fault_rule;
using platform::testing::ScratchDir;

// Each test runs against its own scenario on a shared dev server, and base is that scenario's
// address. Call use() before log(), which asks for the requests that reached base.
struct FetchTest : ::testing::Test {
  ScratchDir tmp;
  CacheStore store{tmp.path / "cache"};
  std::string base;

  // Starts a scenario that answers by the given fault rules, then points the backend setting at
  // it.
  void use(const std::vector<json>& rules = {}) {
    base = DevServer::get().scenario(rules);
    ::setenv("TARNWICK_BACKEND_URL", (base + "/").c_str(), 1);  // normalised on use
  }
  // The environment belongs to the whole process, so a setting left behind would reach later
  // tests.
  void TearDown() override { ::unsetenv("TARNWICK_BACKEND_URL"); }
  json log() const { return DevServer::get().requests(base); }
};

TEST_F(FetchTest, TheKindIsCheckedBeforeTheAddress) {
  ::setenv("TARNWICK_BACKEND_URL", "ftp://nowhere", 1);
  // Both the kind and the address are wrong here, and the kind's error has to win.
  EXPECT_EQ(fetch_backend(store, "Snapshot", std::nullopt).error(), "unknown cache kind: Snapshot");
  EXPECT_EQ(fetch_backend(store, "snapshot", std::nullopt).error(),
            "backend URL must start with http:// or https://: ftp://nowhere");
  EXPECT_EQ(fetch_delta(std::nullopt, std::nullopt).error(), "backend URL must start with http:// or https://: ftp://nowhere");
  EXPECT_EQ(fetch_profiles(std::nullopt).error(), "backend URL must start with http:// or https://: ftp://nowhere");
  // Errors found before any request must not leave a cache folder behind.
  EXPECT_FALSE(fs::exists(store.dir));
}

TEST_F(FetchTest, DocumentsAreCachedWithTheirTagsAndNotFetchedTwice) {
  use();
  for (auto [which, kind, path] : {std::tuple{"snapshot", CacheKind::kSnapshot, "/v1/snapshot"},
                                   std::tuple{"mods", CacheKind::kMods, "/v1/mods/dict"}}) {
    // The address given here is not the one in the setting and has to be ignored; the request log
    // below shows where the fetch really went.
    auto first = fetch_backend(store, which, "http://somewhere.else.example");
    ASSERT_TRUE(first) << first.error();
    ASSERT_FALSE(first->empty());
    EXPECT_EQ(platform::read_file(document_path(store, kind)), *first);
    const auto tag = read_etag(store, kind);
    ASSERT_TRUE(tag);

    // Puts the document two hours back. Without this it would be young anyway, and the age check
    // below would prove nothing.
    fs::last_write_time(document_path(store, kind), fs::file_time_type::clock::now() - std::chrono::hours(2));
    auto again = fetch_backend(store, which, std::nullopt);
    ASSERT_TRUE(again) << again.error();
    // An empty string tells the caller to keep what it has. It can't be mistaken for a document,
    // since empty bytes are not JSON and would be refused.
    EXPECT_EQ(*again, "");  // unchanged
    EXPECT_LE(*cache_age(store, kind), 1u);  // but its age starts again
    EXPECT_EQ(platform::read_file(document_path(store, kind)), *first);
    EXPECT_EQ(read_etag(store, kind), tag);

    auto requests = log();
    // Not an exact count: on the second pass the log also holds the requests for the first kind.
    // The last entry is the conditional one just made.
    ASSERT_GE(requests.size(), 2u);
    const auto& conditional = requests[requests.size() - 1];
    EXPECT_EQ(conditional["path"], path);  // the address from the setting, not `base`
    EXPECT_EQ(conditional["headers"]["if-none-match"], *tag);
  }

  // The world moves on: a new snapshot replaces the cached one and its tag.
  const auto old_tag = read_etag(store, CacheKind::kSnapshot);
  // Changes what the dev backend serves, so the tag held from before no longer matches and a full
  // document comes back.
  DevServer::get().tick();
  auto moved = fetch_backend(store, "snapshot", std::nullopt);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_FALSE(moved->empty());
  EXPECT_NE(read_etag(store, CacheKind::kSnapshot), old_tag);
  EXPECT_EQ(platform::read_file(document_path(store, CacheKind::kSnapshot)), *moved);
}

TEST_F(FetchTest, WhatIsNotJsonIsRefusedAndLeavesTheCacheAlone) {
  // Each rule is good for one request, so the three fetches below meet an HTML page, an empty body
  // and a 503, in that order.
  use({fault_rule("/v1/snapshot", {{"html", true}}, 1), fault_rule("/v1/snapshot", {{"body", ""}}, 1),
       fault_rule("/v1/snapshot", {{"status", 503}}, 1)});
  ASSERT_EQ(store_cache_file(store, CacheKind::kSnapshot, "[\"old\"]", "\"old\""), StoreOutcome::kStored);
  EXPECT_EQ(fetch_backend(store, "snapshot", std::nullopt).error(), "backend sent something that isn't JSON");
  EXPECT_EQ(fetch_backend(store, "snapshot", std::nullopt).error(), "backend sent something that isn't JSON");
  EXPECT_EQ(fetch_backend(store, "snapshot", std::nullopt).error(), "HTTP 503");
  EXPECT_EQ(read_cache(store, "snapshot"), "[\"old\"]");
  EXPECT_EQ(read_etag(store, CacheKind::kSnapshot), "\"old\"");
}

TEST_F(FetchTest, ADocumentWithoutATagMakesTheNextFetchUnconditional) {
  // One answer that carries no tag; after it the scenario serves its normal document again.
  use({fault_rule("/v1/mods/dict", {{"json", {{"v", 1}, {"id", json::array()}, {"name", json::array()}}}}, 1)});
  ASSERT_EQ(store_cache_file(store, CacheKind::kMods, "{}", "\"stale\""), StoreOutcome::kStored);
  auto r = fetch_backend(store, "mods", std::nullopt);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(json::parse(*r), json::parse(R"({"v":1,"id":[],"name":[]})"));
  // The stored tag has to go with the document it described. Offered with the next request, it
  // could bring a 304 that keeps the wrong document in place.
  EXPECT_FALSE(fs::exists(etag_path(store, CacheKind::kMods)));
  ASSERT_TRUE(fetch_backend(store, "mods", std::nullopt));
  auto requests = log();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["headers"]["if-none-match"], "\"stale\"");
  EXPECT_FALSE(requests[1]["headers"].contains("if-none-match"));
}

TEST_F(FetchTest, AnUnwritableCacheStillAnswersTheDocument) {
  use();
  // A plain file stands where the cache folder should be, so nothing can be stored. The fetch must
  // still return the document it downloaded.
  CacheStore blocked{tmp.path / "file"};
  ASSERT_TRUE(platform::write_file_atomic(blocked.dir, "not a folder"));
  auto r = fetch_backend(blocked, "snapshot", std::nullopt);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(json::parse(*r)["v"], 2);
}

TEST_F(FetchTest, AnEmptyCachedDocumentStillOffersItsTag) {
  // The interface drops such a cache itself when it finds nothing to show.
  use({fault_rule("/v1/snapshot", {{"status", 304}}, 1)});
  // The files are written directly, because the store would refuse an empty document.
  fs::create_directories(store.dir);
  ASSERT_TRUE(platform::write_file_atomic(document_path(store, CacheKind::kSnapshot), ""));
  ASSERT_TRUE(platform::write_file_atomic(etag_path(store, CacheKind::kSnapshot), "\"kept\""));
  EXPECT_EQ(fetch_backend(store, "snapshot", std::nullopt), std::string());
  EXPECT_EQ(log()[0]["headers"]["if-none-match"], "\"kept\"");
}

TEST_F(FetchTest, DeltasAndProfilesPassThroughUncached) {
  // The delta rule has no count, while the profiles rule serves one request: the first fetch of
  // profiles gets the 304 and the second the real list.
  use({fault_rule("/v1/delta/77", {{"status", 304}}), fault_rule("/v1/profiles", {{"status", 304}}, 1)});
  // Two steps forward, so that a delta before the latest is there to ask for.
  DevServer::get().tick(2);
  // With no tick given, the request goes to the latest delta. The address in the second argument
  // is not used.
  auto latest = fetch_delta(std::nullopt, "ignored");
  ASSERT_TRUE(latest) << latest.error();
  const auto tick = json::parse(*latest)["tick"].get<std::uint64_t>();
  auto held = fetch_delta(tick - 1, std::nullopt);
  ASSERT_TRUE(held) << held.error();
  EXPECT_EQ(json::parse(*held)["tick"], tick - 1);
  EXPECT_EQ(fetch_delta(0, std::nullopt).error(), "HTTP 410");  // long forgotten
  EXPECT_EQ(fetch_delta(77, std::nullopt), std::string());        // 304 reads as nothing
  EXPECT_EQ(fetch_profiles(std::nullopt), std::string());
  auto profiles = fetch_profiles(std::nullopt);
  ASSERT_TRUE(profiles) << profiles.error();
  EXPECT_TRUE(json::parse(*profiles)["profiles"].is_array());

  auto requests = log();
  std::vector<std::string> paths;
  for (const auto& r : requests) {
    paths.push_back(r["path"]);
    // Nothing is remembered between calls, so even the second request for profiles is
    // unconditional.
    EXPECT_FALSE(r["headers"].contains("if-none-match"));
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"/v1/delta/latest", fmt::format("/v1/delta/{}", tick - 1), "/v1/delta/0",
                                             "/v1/delta/77", "/v1/profiles", "/v1/profiles"}));
  EXPECT_FALSE(fs::exists(store.dir));
}

}  // namespace
}  // namespace tarnwick
