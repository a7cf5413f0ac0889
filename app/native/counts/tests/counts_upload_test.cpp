// The counters' uploads against the dev backend: batches as the backend
// receives them, an unreachable backend, and the exit flush.
#include "counts/counts.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include <fmt/format.h>

#include "testing/devserver.hpp"
#include "platform/tests/scratch_dir.hpp"
#include "platform/fs.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing::DevServer;
using testing::fault_rule;
using platform::testing::ScratchDir;

// Numbers up to 65,535 give distinct keys; beyond that the two address bytes repeat, and repeats
// would not be queued.
std::vector<std::string> keys(int n, int from = 0) {
  std::vector<std::string> out;
  for (int k = from; k < from + n; ++k) out.push_back(fmt::format("198.51.{}.{}:27016", k / 256 % 256, k % 256));
  return out;
}

struct UploadTest : ::testing::Test {
  ScratchDir tmp;
  std::filesystem::path file = tmp.path / "counts.json";
  std::string base;

  // The address goes into the environment as well as `base`, because flush_counts_at_exit and
  // spawn_counts_sender take no address argument, while send_counts is given one.
  void use(const std::vector<json>& rules = {}) {
    base = DevServer::get().scenario(rules);
    ::setenv("TARNWICK_BACKEND_URL", base.c_str(), 1);
  }
  // The environment belongs to the whole process, so a leftover address would reach the next test.
  void TearDown() override { ::unsetenv("TARNWICK_BACKEND_URL"); }
  std::vector<json> posts() const {
    std::vector<json> out;
    for (const auto& r : DevServer::get().requests(base))
      if (r["path"] == "/v1/counts") out.push_back(json::parse(r["body"].get<std::string>()));
    return out;
  }
  // A missing file and an unreadable one both give nullopt, so a test needs a saved record before
  // it looks inside.
  std::optional<Day> saved() const {
    auto bytes = platform::read_file(file);
    return bytes ? parse_counts_file(*bytes) : std::nullopt;
  }
};

TEST_F(UploadTest, BatchesReachTheBackendInOrder) {
  use();
  Counts counts(file);
  counts.saw(keys(1200));
  counts.joined("203.0.113.7:27016");
  send_counts(counts, kBatchesPerWake, base, kCountsPostLimit);
  auto sent = posts();
  ASSERT_EQ(sent.size(), 3u);
  // The one joined key travels with the first 500 seen keys; the later batches carry an empty
  // "joined".
  EXPECT_EQ(sent[0], json({{"joined", {"203.0.113.7:27016"}}, {"saw", keys(500)}}));
  EXPECT_EQ(sent[1], json({{"joined", json::array()}, {"saw", keys(500, 500)}}));
  EXPECT_EQ(sent[2], json({{"joined", json::array()}, {"saw", keys(200, 1000)}}));
  ASSERT_TRUE(saved());
  EXPECT_TRUE(saved()->send_saw.empty());
}

TEST_F(UploadTest, KeysSurviveAnUnreachableBackendForTheNextRun) {
  // The first upload has its connection closed, the second is answered with 400, and the third
  // gets the normal answer.
  use({fault_rule("/v1/counts", {{"close", true}}, 1), fault_rule("/v1/counts", {{"status", 400}}, 1)});
  {
    // This object stands for the first run. It is gone before `next` is made, so the 30 keys can
    // pass on only through the file.
    Counts counts(file);
    counts.saw(keys(30));
    send_counts(counts, kBatchesPerWake, base, kCountsPostLimit);
  }
  ASSERT_TRUE(saved());
  EXPECT_EQ(saved()->send_saw.size(), 30u);

  // Next run: the backend refuses that batch (it is dropped), then takes the rest.
  Counts next(file);
  next.saw(keys(600, 100));
  send_counts(next, kBatchesPerWake, base, kCountsPostLimit);
  auto sent = posts();  // the dev server logs faulted requests too
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0]["saw"], keys(30));
  // The kept keys lead the next run's first batch.
  auto first = keys(30);
  // 30 kept keys and 470 new ones, 100 to 569, fill the batch of 500; the other 130 start at 570.
  for (const auto& k : keys(470, 100)) first.push_back(k);
  EXPECT_EQ(sent[1]["saw"], first);
  EXPECT_EQ(sent[2]["saw"], keys(130, 570));
  EXPECT_TRUE(saved()->send_saw.empty());
}

TEST_F(UploadTest, ExitFlushSendsOneBatchAndSavesTheRest) {
  use();
  Counts counts(file);
  counts.saw(keys(700));
  flush_counts_at_exit(counts);
  auto sent = posts();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["saw"].size(), 500u);
  // 700 less the one batch of 500 leaves 200, which are saved for a later start.
  EXPECT_EQ(saved()->send_saw.size(), 200u);
}

TEST_F(UploadTest, ExitFlushGivesUpOnABlackHoledBackendAfterThreeSeconds) {
  use({fault_rule("/v1/counts", {{"blackhole", true}})});
  Counts counts(file);
  counts.saw(keys(5));
  const auto t0 = std::chrono::steady_clock::now();
  flush_counts_at_exit(counts);
  const auto took = std::chrono::steady_clock::now() - t0;
  // The lower bound shows that the post really waited for its 3 s limit; the upper one leaves
  // slack but no room for a second attempt.
  EXPECT_GE(took, 2900ms);
  EXPECT_LT(took, 4500ms);
  // The five keys were taken out for the post, so they must be put back before the save.
  EXPECT_EQ(saved()->send_saw.size(), 5u);
}

TEST_F(UploadTest, WithoutAUsableAddressNothingIsSentButTheRecordIsSaved) {
  ::setenv("TARNWICK_BACKEND_URL", "backend.example", 1);
  auto counts = std::make_shared<Counts>(file);
  counts->saw(keys(3));
  // With no thread started, the flush below is the only other user of the record.
  EXPECT_FALSE(spawn_counts_sender(counts));
  flush_counts_at_exit(*counts);
  EXPECT_EQ(saved()->send_saw.size(), 3u);
}

}  // namespace
}  // namespace tarnwick
