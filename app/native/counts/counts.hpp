#pragma once
// The servers the player saw in the list and joined, counted once per server
// and day (UTC), kept in "counts.json" until uploaded, and sent to the
// backend in small batches by the thread "counts" and once more at exit.
// Nothing counted is lost when the backend is down: a batch that can't be
// delivered goes back to the front of its queue.
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarnwick {

inline constexpr std::size_t kMaxServerKeyLength = 21;  // "255.255.255.255:65535"
inline constexpr std::size_t kMaxKeysPerDay = 20'000;
inline constexpr std::size_t kSawPerBatch = 500;
inline constexpr std::size_t kJoinedPerBatch = 50;
inline constexpr int kBatchesPerWake = 4;
inline constexpr std::chrono::seconds kCountsInterval{300};
inline constexpr std::chrono::milliseconds kCountsPostLimit{15'000};
inline constexpr std::chrono::milliseconds kExitFlushLimit{3'000};

// One day's counters, in the order of the file.
struct Day {
  std::uint64_t day = 0;
  std::unordered_set<std::string> saw;
  std::unordered_set<std::string> joined;
  std::deque<std::string> send_saw;     // not uploaded yet, oldest first
  std::deque<std::string> send_joined;  // not uploaded yet, oldest first
};

// Keys taken out of the queues for one upload.
struct CountsBatch {
  std::vector<std::string> saw;
  std::vector<std::string> joined;
  std::uint64_t day = 0;
};

// An IPv4 address without leading zeros, a colon and a port from 1 to 65535
// (leading zeros allowed there), at most 21 bytes in all.
bool is_server_key(std::string_view key);

// Days since 1970-01-01 UTC; 0 for a clock set before that.
std::uint64_t day_number(std::chrono::system_clock::time_point now);

// "counts.json" as read back: nullopt for anything but an object with the
// five keys once each and of the right types.
std::optional<Day> parse_counts_file(std::string_view bytes);
std::string write_counts_file(const Day& day);

// The upload body: {"joined":[…],"saw":[…]}.
nlohmann::json counts_body(const CountsBatch& batch);

class Counts {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // `file` absent: nothing is ever read or written.
  explicit Counts(std::optional<std::filesystem::path> file,
                  Clock clock = [] { return std::chrono::system_clock::now(); });

  // "counts.json" beside the cache folder, in the application folder.
  static std::optional<std::filesystem::path> file_beside(const std::filesystem::path& cache_dir);

  void saw(std::span<const std::string> keys);
  void joined(std::string_view key);

  // Writes the record to "counts.json" (temporary file, then rename).
  // Failures are ignored; the old file stays.
  void save();

  // The next batch for today, or nullopt when nothing waits.
  std::optional<CountsBatch> take_batch();
  // Returns an undelivered batch to the front of the queues, unless its day
  // has ended (then its keys are never sent).
  void put_back(CountsBatch batch);

  Day record();  // a copy
  const std::optional<std::filesystem::path>& file() const { return file_; }

 private:
  Day& loaded();  // the record, read from the file on first use; lock held
  void roll_to_today(Day& day);

  std::optional<std::filesystem::path> file_;
  Clock clock_;
  std::mutex mutex_;  // guards record_; never held across network or disk writes
  std::optional<Day> record_;
  // Held from taking the record's image to the rename, so two saves can't
  // land in the wrong order.
  std::mutex save_mutex_;
};

using CountsPoster = std::function<std::expected<void, std::string>(
    const std::string& url, const nlohmann::json& body, std::chrono::milliseconds limit)>;

// Posts one batch; true when it is done with: delivered, or refused with
// exactly "HTTP 400" (it would be refused again).
bool post_counts(std::string_view base, const CountsBatch& batch, std::chrono::milliseconds limit,
                 const CountsPoster& post);

// Up to `max_batches` uploads, stopping at the first one that fails; then saves.
void send_counts(Counts& counts, int max_batches, std::string_view base, std::chrono::milliseconds limit,
                 const CountsPoster& post);
void send_counts(Counts& counts, int max_batches, std::string_view base, std::chrono::milliseconds limit);

// The thread "counts": `wait` sleeps until the next round and answers false
// to end the loop; each round sends up to 4 batches with a 15 s limit each.
void counts_loop(const std::string& base, const std::shared_ptr<Counts>& counts,
                 const std::function<bool()>& wait, const CountsPoster& post);

// Sleeps for `interval`; false when `stop` was requested first.
bool wait_for_next_round(std::stop_token stop, std::chrono::milliseconds interval);

// Starts the detached thread "counts" when the backend address is valid.
// Answers whether the thread runs.
bool spawn_counts_sender(std::shared_ptr<Counts> counts);

// At exit: one batch within `limit` when the backend address is valid, then
// the save; with no valid address only the save.
void flush_counts_at_exit(Counts& counts, std::chrono::milliseconds limit = kExitFlushLimit);

}  // namespace tarnwick
