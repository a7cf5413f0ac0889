/*
 * Tests the counters without a network: a settable clock decides the day, and a scripted poster
 * takes the place of the upload. Keys go in through saw and joined, send_counts or counts_loop
 * moves them out in batches, and the tests compare what the poster received with what record()
 * still holds. Most cases pass no file and so live in memory; the CountsFile fixture adds a
 * scratch folder for the saved form, the reading rules and overlapping saves. Key lists come from
 * a numbered generator, so order and batch boundaries can be checked exactly.
 */
#include "counts/counts.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fmt/format.h>

#include "platform/tests/scratch_dir.hpp"
#include "platform/fs.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using platform::testing::ScratchDir;

constexpr std::int64_t kDay = 86'400;

// The seconds sit behind a shared pointer because Counts keeps a copied function: advance() on
// this object must reach that copy. The start is 01:00 UTC on day 20,000, and the atomic lets the
// two threads of the overlapping-saves test read it together.
struct FakeClock {
  std::shared_ptr<std::atomic<std::int64_t>> seconds = std::make_shared<std::atomic<std::int64_t>>(20'000 * kDay + 3600);
  Counts::Clock clock() const {
    return [s = seconds] { return std::chrono::system_clock::time_point(std::chrono::seconds(s->load())); };
  }
  void advance(std::int64_t by) { *seconds += by; }
};

// An upload stand-in: records what would be sent and answers from a script.
struct FakeBackend {
  struct Post {
    std::string url;
    json body;
    std::chrono::milliseconds limit;
  };
  std::vector<Post> posts;
  std::vector<std::expected<void, std::string>> answers;  // in turn; then success
  std::function<void()> during;                           // runs inside each post

  // The returned function holds a pointer to this object, so the FakeBackend has to outlive it.
  CountsPoster poster() {
    return [this](const std::string& url, const json& body, std::chrono::milliseconds limit) -> std::expected<void, std::string> {
      // Recorded before `during` runs, so that hook can tell from posts.size() which upload it is
      // in.
      posts.push_back({url, body, limit});
      if (during) during();
      // Post number n takes answers[n - 1]. Clearing `posts` between rounds therefore starts the
      // script again from its first answer.
      if (posts.size() <= answers.size()) return answers[posts.size() - 1];
      return {};
    };
  }
};

std::vector<std::string> keys(int n, int from = 0) {
  std::vector<std::string> out;
  for (int k = from; k < from + n; ++k) out.push_back(fmt::format("10.{}.{}.{}:2302", k / 65536, k / 256 % 256, k % 256));
  return out;
}

std::vector<std::string> as_list(const std::deque<std::string>& d) { return {d.begin(), d.end()}; }

TEST(ServerKey, FormTable) {
  struct Case {
    std::string_view key;
    bool counted;
  };
  const Case cases[] = {
      {"255.255.255.255:65535", true},  // 21 bytes, the longest
      {"1.2.3.4:1", true},
      {"0.0.0.0:27016", true},
      {"1.2.3.4:00080", true},            // leading zeros in the port are fine
      {"255.255.255.255:065535", false},  // 22 bytes
      {"1.2.3.4:0", false},
      {"1.2.3.4:00", false},
      {"01.2.3.4:2302", false},
      {"1.2.3.004:2302", false},
      {"256.1.1.1:2302", false},
      {"1.2.3:2302", false},
      {"1.2.3.4.5:2302", false},
      {"1.2.3.4", false},
      {"1.2.3.4:", false},
      {"1.2.3.4:65536", false},
      {"1.2.3.4:+80", false},
      {" 1.2.3.4:80", false},
      {"1.2.3.4:80 ", false},
      {"host.example:2302", false},
      {"[::1]:2302", false},
      {"::1:2302", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_server_key(c.key), c.counted) << c.key;
}

TEST(DayNumber, ChangesAtMidnightUtcAndNeverGoesNegative) {
  using std::chrono::seconds;
  using std::chrono::system_clock;
  // The last second of day 0, the first of day 1, and a time before 1970, where a signed day would
  // be -1 and wrap to a huge unsigned number.
  EXPECT_EQ(day_number(system_clock::time_point(seconds(kDay - 1))), 0u);
  EXPECT_EQ(day_number(system_clock::time_point(seconds(kDay))), 1u);
  EXPECT_EQ(day_number(system_clock::time_point(seconds(-5))), 0u);
}

TEST(Counts, EachKeyQueuedOncePerDayAndANewDayStartsAfresh) {
  FakeClock clock;
  Counts counts(std::nullopt, clock.clock());
  // "bogus" fails the key check and is skipped without stopping the keys after it.
  counts.saw(std::vector<std::string>{"1.2.3.4:2302", "1.2.3.4:2302", "bogus", "5.6.7.8:2302"});
  counts.saw(std::vector<std::string>{"5.6.7.8:2302", "9.9.9.9:1"});
  counts.joined("1.2.3.4:2302");
  counts.joined("1.2.3.4:2302");
  auto day = counts.record();
  EXPECT_EQ(as_list(day.send_saw), (std::vector<std::string>{"1.2.3.4:2302", "5.6.7.8:2302", "9.9.9.9:1"}));
  EXPECT_EQ(as_list(day.send_joined), std::vector<std::string>{"1.2.3.4:2302"});

  // Unsent keys of the old day go too; the same server counts again.
  clock.advance(kDay);
  // This key was counted yesterday, so it is queued again only if the new day cleared the `saw`
  // set as well as the queue.
  counts.saw(std::vector<std::string>{"5.6.7.8:2302"});
  day = counts.record();
  EXPECT_EQ(day.day, 20'001u);
  EXPECT_EQ(as_list(day.send_saw), std::vector<std::string>{"5.6.7.8:2302"});
  EXPECT_TRUE(day.joined.empty() && day.send_joined.empty());

  // A clock set back is a new day as well.
  clock.advance(-3 * kDay);
  // record() returns the stored day although the clock now stands at 19,998; the roll happens when
  // the next key is counted.
  EXPECT_EQ(counts.record().day, 20'001u);  // looking changes nothing
  counts.joined("1.1.1.1:2");
  EXPECT_EQ(counts.record().day, 19'998u);
  EXPECT_TRUE(counts.record().saw.empty());
}

TEST(Counts, EachSetStopsAtTwentyThousandKeysADay) {
  FakeClock clock;
  Counts counts(std::nullopt, clock.clock());
  // Ten keys more than the limit: the first 20,000 stay and the last ten are turned away.
  counts.saw(keys(kMaxKeysPerDay + 10));
  counts.saw(keys(1, 999'999));
  counts.joined("1.2.3.4:2302");  // the other set has its own limit
  auto day = counts.record();
  EXPECT_EQ(day.saw.size(), kMaxKeysPerDay);
  EXPECT_EQ(day.send_saw.size(), kMaxKeysPerDay);
  // The newest queued key is number 19,999, so the limit refuses late keys and doesn't push out
  // early ones.
  EXPECT_EQ(day.send_saw.back(), keys(1, kMaxKeysPerDay - 1)[0]);
  EXPECT_EQ(day.joined.size(), 1u);
}

TEST(SendCounts, BatchesInOrderAndAtMostFourPerRound) {
  FakeClock clock;
  Counts counts(std::nullopt, clock.clock());
  FakeBackend backend;
  counts.saw(keys(1200));
  send_counts(counts, kBatchesPerWake, "http://b.example", kCountsPostLimit, backend.poster());
  // 1200 keys fill 500, 500 and 200; the fourth batch of the round finds empty queues, so no empty
  // body is posted.
  ASSERT_EQ(backend.posts.size(), 3u);
  std::vector<std::size_t> sizes;
  std::vector<std::string> sent;
  for (const auto& p : backend.posts) {
    EXPECT_EQ(p.url, "http://b.example/v1/counts");
    EXPECT_EQ(p.limit, 15s);
    sizes.push_back(p.body["saw"].size());
    for (const auto& k : p.body["saw"]) sent.push_back(k);
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{500, 500, 200}));
  EXPECT_EQ(sent, keys(1200));

  backend.posts.clear();
  // Numbers from 5000 up, because the first 1200 are still in today's set and wouldn't be queued
  // again.
  counts.saw(keys(2500, 5000));
  send_counts(counts, kBatchesPerWake, "http://b.example", kCountsPostLimit, backend.poster());
  EXPECT_EQ(backend.posts.size(), 4u);
  // Four batches carry 2000 of the 2500 keys, and 500 wait for the next round.
  EXPECT_EQ(counts.record().send_saw.size(), 500u);
}

TEST(SendCounts, JoinedKeysGoFiftyAtATimeBesideTheSeenOnes) {
  FakeClock clock;
  Counts counts(std::nullopt, clock.clock());
  FakeBackend backend;
  counts.saw(keys(10));
  for (const auto& k : keys(60, 100)) counts.joined(k);
  send_counts(counts, kBatchesPerWake, "http://b.example", kCountsPostLimit, backend.poster());
  ASSERT_EQ(backend.posts.size(), 2u);
  // The first batch takes 50 of the 60 joined keys and all ten seen ones. Comparing the dumped
  // text also pins the alphabetical key order of the body.
  EXPECT_EQ(backend.posts[0].body.dump(), json({{"joined", keys(50, 100)}, {"saw", keys(10)}}).dump());
  // The last ten joined keys still make a batch, with "saw" present as an empty array.
  EXPECT_EQ(backend.posts[1].body.dump(), fmt::format(R"({{"joined":{},"saw":[]}})", json(keys(10, 150)).dump()));
}

TEST(SendCounts, ARefusedBatchIsDroppedAndTheRunGoesOn) {
  FakeClock clock;
  Counts counts(std::nullopt, clock.clock());
  FakeBackend backend;
  // One scripted refusal: the first 500 keys are given up, and the second post, past the end of
  // the script, succeeds with the other 200.
  backend.answers = {std::unexpected(std::string("HTTP 400"))};
  counts.saw(keys(700));
  send_counts(counts, kBatchesPerWake, "http://b.example", kCountsPostLimit, backend.poster());
  EXPECT_EQ(backend.posts.size(), 2u);
  EXPECT_TRUE(counts.record().send_saw.empty());
}

TEST(SendCounts, AnyOtherFailureReturnsTheBatchToTheFrontAndStops) {
  // "HTTP 4000" is here because a prefix match on "HTTP 400" would drop its batch; the comparison
  // has to be exact.
  for (std::string error : {"unreachable (Connection Failed)", "HTTP 503 retry-after=30", "HTTP 4000", "read failed: x"}) {
    FakeClock clock;
    Counts counts(std::nullopt, clock.clock());
    FakeBackend backend;
    // The first post succeeds and the second fails, so the run ends with the third batch still
    // unsent.
    backend.answers = {{}, std::unexpected(error)};
    counts.saw(keys(1200));
    // Keys counted while the failing upload is under way queue up behind the batch.
    backend.during = [&] {
      if (backend.posts.size() == 2) counts.saw(keys(2, 9000));
    };
    send_counts(counts, kBatchesPerWake, "http://b.example", kCountsPostLimit, backend.poster());
    EXPECT_EQ(backend.posts.size(), 2u) << error;
    // Keys 0 to 499 were delivered. The failed batch, 500 to 999, must stand ahead of the
    // untouched 1000 to 1199, which gives 700 keys in their first order, followed by the two
    // counted during the upload.
    auto expected = keys(700, 500);
    for (const auto& k : keys(2, 9000)) expected.push_back(k);
    EXPECT_EQ(as_list(counts.record().send_saw), expected) << error;
  }
}

TEST(SendCounts, ABatchFromADayThatEndedIsDropped) {
  FakeClock clock;
  Counts counts(std::nullopt, clock.clock());
  FakeBackend backend;
  backend.answers = {std::unexpected(std::string("unreachable (Network Error)"))};
  // Midnight passes while the post is under way, so the failed batch carries yesterday's number
  // when it is handed back.
  backend.during = [&] { clock.advance(kDay); };
  counts.saw(keys(3));
  send_counts(counts, kBatchesPerWake, "http://b.example", kCountsPostLimit, backend.poster());
  EXPECT_TRUE(counts.record().send_saw.empty());
}

TEST(CountsLoop, EachRoundSendsUpToFourBatches) {
  FakeClock clock;
  auto counts = std::make_shared<Counts>(std::nullopt, clock.clock());
  FakeBackend backend;
  counts->saw(keys(2600));
  std::vector<std::size_t> posts_before_wake;
  counts_loop("http://b.example", counts, [&] {
    posts_before_wake.push_back(backend.posts.size());
    // The fourth call answers false, which makes three rounds. 2600 keys are six batches: four in
    // the first round, two in the second and none in the third.
    return posts_before_wake.size() <= 3;
  }, backend.poster());
  EXPECT_EQ(posts_before_wake, (std::vector<std::size_t>{0, 4, 6, 6}));
}

TEST(CountsLoop, WaitEndsEarlyWhenStopped) {
  std::stop_source stop;
  std::jthread stopper([&] {
    std::this_thread::sleep_for(20ms);
    stop.request_stop();
  });
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(wait_for_next_round(stop.get_token(), 1h));
  // The limit is loose for slow machines, yet far below the one-hour interval that an ignored stop
  // would take.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
  // A default stop_token has no source and can't be stopped, so the wait runs its full
  // millisecond.
  EXPECT_TRUE(wait_for_next_round({}, 1ms));
}

struct CountsFile : ::testing::Test {
  ScratchDir tmp;
  // Declared after `tmp`, since members are initialised in that order and this path is built from
  // it.
  std::filesystem::path file = tmp.path / "counts.json";
};

TEST_F(CountsFile, SavedCompactInFieldOrderAndReadBack) {
  FakeClock clock;
  {
    // The block ends this object before another one reads the file, so what comes back can only
    // have come from disk.
    Counts counts(file, clock.clock());
    counts.saw(std::vector<std::string>{"1.2.3.4:5"});
    counts.joined("6.7.8.9:10");
    counts.save();
  }
  EXPECT_EQ(platform::read_file(file),
            R"({"day":20000,"saw":["1.2.3.4:5"],"joined":["6.7.8.9:10"],"send_saw":["1.2.3.4:5"],"send_joined":["6.7.8.9:10"]})");
  Counts again(file, clock.clock());
  EXPECT_EQ(as_list(again.record().send_joined), std::vector<std::string>{"6.7.8.9:10"});
  EXPECT_EQ(again.record().saw.size(), 1u);
}

TEST_F(CountsFile, ReadingTable) {
  // "a" stands twice in "saw" to show that a repeat is accepted and collapses into one key.
  const std::string good_tail = R"("saw":["a","a"],"joined":[],"send_saw":["x"],"send_joined":[])";
  struct Case {
    std::string text;
    bool used;
  };
  const Case cases[] = {
      {R"({"day":5,)" + good_tail + "}", true},
      {R"({"send_joined":[],"joined":[],"extra":{"x":1},"send_saw":["x"],"saw":["a"],"day":5})", true},
      {" \n{\"day\":5," + good_tail + "}\n", true},
      {R"({"day":-1,)" + good_tail + "}", false},
      {R"({"day":5.0,)" + good_tail + "}", false},
      {R"({"day":"5",)" + good_tail + "}", false},
      {R"({"day":5,"saw":[],"joined":[],"send_saw":[]})", false},
      {R"({"day":5,"day":5,)" + good_tail + "}", false},
      {R"({"day":5,)" + good_tail + "} []", false},
      {R"({"day":5,)" + good_tail + std::string("}\0x", 3), false},
      {R"({"day":5,"saw":[1],"joined":[],"send_saw":[],"send_joined":[]})", false},
      {R"({"day":5,"saw":{},"joined":[],"send_saw":[],"send_joined":[]})", false},
      {"[]", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto day = parse_counts_file(c.text);
    EXPECT_EQ(day.has_value(), c.used) << c.text;
    if (day) {
      EXPECT_EQ(day->day, 5u);
      // Holds for the tail with "a" twice and for the row that lists it once.
      EXPECT_LE(day->saw.size(), 1u);  // repeats collapse
      EXPECT_EQ(as_list(day->send_saw), std::vector<std::string>{"x"});
    }
  }
  // An unusable file gives the empty record, and the next save replaces it.
  ASSERT_TRUE(platform::write_file_atomic(file, R"({"day":-1})"));
  FakeClock clock;
  Counts counts(file, clock.clock());
  EXPECT_EQ(counts.record().day, 0u);  // the empty record
  EXPECT_TRUE(counts.record().send_saw.empty());
  counts.save();
  // Reads back now, though the same path held unusable text before the save.
  EXPECT_TRUE(parse_counts_file(*platform::read_file(file)));
}

TEST_F(CountsFile, BesideTheCacheFolder) {
  EXPECT_EQ(Counts::file_beside("/home/u/.local/share/com.tarnwick.launcher/cache"),
            std::filesystem::path("/home/u/.local/share/com.tarnwick.launcher/counts.json"));
  EXPECT_EQ(Counts::file_beside("/app/cache/"), std::filesystem::path("/app/counts.json"));
  // A bare relative name has no parent folder to put the file in, so the answer is nullopt.
  EXPECT_EQ(Counts::file_beside("cache"), std::nullopt);
  Counts nowhere(std::nullopt);
  nowhere.saw(std::vector<std::string>{"1.2.3.4:5"});
  nowhere.save();  // nothing to write to, and no error
}

TEST_F(CountsFile, OverlappingSavesNeverLeaveAnOlderRecordLast) {
  FakeClock clock;
  Counts counts(file, clock.clock());
  constexpr int kRounds = 600;
  // Each round counts a new key and then saves, so both threads keep changing the record while the
  // other writes it.
  auto worker = [&](int from) {
    for (int k = 0; k < kRounds; ++k) {
      counts.saw(keys(1, from + k));
      counts.save();
    }
  };
  // The ranges 0 to 599 and 10,000 to 10,599 don't meet, so each saw() adds one key to the queue.
  std::thread a(worker, 0), b(worker, 10'000);
  a.join();
  b.join();
  auto saved = parse_counts_file(*platform::read_file(file));
  ASSERT_TRUE(saved);
  // Nothing is uploaded, so the queue only grows and the newest image holds 1200 keys. An older
  // image renamed last would leave fewer.
  EXPECT_EQ(saved->send_saw.size(), 2u * kRounds);
}

}  // namespace
}  // namespace tarnwick
