/*
 * Keeps a record of the server keys seen and joined today and posts them to the backend in
 * batches. A key that is new for the day goes into a set and a send queue; a sending round takes
 * batches off the queues, puts a failed one back and saves the record to disk. A detached thread
 * runs such rounds at an interval, and one short round runs at exit. The record is loaded on first
 * use and shared between threads under mutex_, which callers of loaded and roll_to_today must
 * already hold.
 */
#include "counts/counts.hpp"

#include <condition_variable>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "backend/backend.hpp"
#include "platform/fs.hpp"
#include "platform/threads.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view kCountsPath = "/v1/counts";
constexpr std::string_view kRefused = "HTTP 400";
constexpr std::string_view kThreadName = "counts";

}  // namespace

// Whole UTC days since 1970: second 86399 is still day 0 and 86400 is day 1. A clock set before
// 1970 gives 0, as the cast would otherwise wrap to a huge number.
std::uint64_t day_number(std::chrono::system_clock::time_point now) {
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs) / 86'400;
}

nlohmann::json counts_body(const CountsBatch& batch) {
  // The object's keys sort as the backend expects them: "joined", then "saw".
  return nlohmann::json{{"joined", batch.joined}, {"saw", batch.saw}};
}

Counts::Counts(std::optional<std::filesystem::path> file, Clock clock)
    : file_(std::move(file)), clock_(std::move(clock)) {}

// Both "/a/cache" and "/a/cache/" give "/a/counts.json". A bare "cache" or the root has no folder
// beside it to use, and the result is none, which also turns saving off.
std::optional<std::filesystem::path> Counts::file_beside(const std::filesystem::path& cache_dir) {
  auto dir = cache_dir.has_filename() ? cache_dir : cache_dir.parent_path();
  auto parent = dir.parent_path();
  if (parent.empty() || parent == dir) return std::nullopt;
  return parent / "counts.json";
}

// Reads the file once. No path, an unreadable file or one that doesn't parse all start an empty
// record.
Day& Counts::loaded() {
  if (!record_) {
    std::optional<std::string> bytes;
    if (file_) bytes = platform::read_file(*file_);
    std::optional<Day> day = bytes ? parse_counts_file(*bytes) : std::nullopt;
    record_ = day ? std::move(*day) : Day{};
  }
  return *record_;
}

// Any change of day, also a clock moved back, clears the sets and both queues, so keys not yet
// sent are dropped with their day.
void Counts::roll_to_today(Day& day) {
  const auto today = day_number(clock_());
  if (day.day != today) day = Day{today, {}, {}, {}, {}};
}

void Counts::saw(std::span<const std::string> keys) {
  std::lock_guard lock(mutex_);
  Day& day = loaded();
  roll_to_today(day);
  for (const auto& key : keys) {
    if (!is_server_key(key) || day.saw.size() >= kMaxKeysPerDay) continue;
    // The set remembers keys after they are sent, so a key is queued at most once a day however
    // often it is seen.
    if (day.saw.insert(key).second) day.send_saw.push_back(key);
  }
}

void Counts::joined(std::string_view key) {
  std::lock_guard lock(mutex_);
  Day& day = loaded();
  roll_to_today(day);
  if (!is_server_key(key) || day.joined.size() >= kMaxKeysPerDay) return;
  if (day.joined.emplace(key).second) day.send_joined.emplace_back(key);
}

// Taken keys leave the queues but stay in the sets, so seeing them again won't queue them. A
// caller whose post fails must hand the batch to put_back, or they are lost for the day.
std::optional<CountsBatch> Counts::take_batch() {
  std::lock_guard lock(mutex_);
  Day& day = loaded();
  roll_to_today(day);
  if (day.send_saw.empty() && day.send_joined.empty()) return std::nullopt;
  CountsBatch batch;
  batch.day = day.day;
  const auto saw_n = std::min(kSawPerBatch, day.send_saw.size());
  const auto joined_n = std::min(kJoinedPerBatch, day.send_joined.size());
  batch.saw.assign(std::make_move_iterator(day.send_saw.begin()), std::make_move_iterator(day.send_saw.begin() + saw_n));
  day.send_saw.erase(day.send_saw.begin(), day.send_saw.begin() + saw_n);
  batch.joined.assign(std::make_move_iterator(day.send_joined.begin()),
                      std::make_move_iterator(day.send_joined.begin() + joined_n));
  day.send_joined.erase(day.send_joined.begin(), day.send_joined.begin() + joined_n);
  return batch;
}

void Counts::put_back(CountsBatch batch) {
  std::lock_guard lock(mutex_);
  Day& day = loaded();
  roll_to_today(day);
  // The body that is posted names no day, so keys from yesterday sent now would count for today.
  if (batch.day != day.day) return;
  // Goes in at the front, keeping these keys ahead of those queued while the post was under way.
  day.send_saw.insert(day.send_saw.begin(), std::make_move_iterator(batch.saw.begin()),
                      std::make_move_iterator(batch.saw.end()));
  day.send_joined.insert(day.send_joined.begin(), std::make_move_iterator(batch.joined.begin()),
                         std::make_move_iterator(batch.joined.end()));
}

// Returns a copy taken under the lock. It doesn't roll the day, so the record may still be
// yesterday's.
Day Counts::record() {
  std::lock_guard lock(mutex_);
  return loaded();
}

void Counts::save() {
  if (!file_) return;
  // Held through the write, so an older snapshot can't overwrite a newer one. mutex_ is taken
  // inside it, and only while the bytes are made, so recording keys never waits for the disk.
  std::lock_guard saving(save_mutex_);
  std::string bytes;
  {
    std::lock_guard lock(mutex_);
    bytes = write_counts_file(loaded());
  }
  // Losing this write costs at most the keys since the last one; the old
  // file stays whole either way.
  (void)platform::write_file_atomic(*file_, bytes, platform::Durability::kRenameOnly);
}

bool post_counts(std::string_view base, const CountsBatch& batch, std::chrono::milliseconds limit,
                 const CountsPoster& post) {
  auto sent = post(fmt::format("{}{}", base, kCountsPath), counts_body(batch), limit);
  // A 400 counts as done: the same batch would be refused again and hold up all those behind it.
  return sent || sent.error() == kRefused;
}

void send_counts(Counts& counts, int max_batches, std::string_view base, std::chrono::milliseconds limit,
                 const CountsPoster& post) {
  // Stops at the first failure instead of trying the next batch. The save afterwards runs in every
  // case, so keys still queued reach the disk.
  for (int k = 0; k < max_batches; ++k) {
    auto batch = counts.take_batch();
    if (!batch) break;
    if (post_counts(base, *batch, limit, post)) continue;
    counts.put_back(std::move(*batch));
    break;
  }
  counts.save();
}

void send_counts(Counts& counts, int max_batches, std::string_view base, std::chrono::milliseconds limit) {
  send_counts(counts, max_batches, base, limit, backend_post_json);
}

void counts_loop(const std::string& base, const std::shared_ptr<Counts>& counts,
                 const std::function<bool()>& wait, const CountsPoster& post) {
  while (wait()) send_counts(*counts, kBatchesPerWake, base, kCountsPostLimit, post);
}

bool wait_for_next_round(std::stop_token stop, std::chrono::milliseconds interval) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  // Nothing notifies this wait; it ends when the interval is over or a stop is requested. With an
  // empty token, as the sender passes, the result is always true.
  cv.wait_for(lock, stop, interval, [] { return false; });
  return !stop.stop_requested();
}

// The address is read once, so a later change to the setting doesn't reach the thread. False means
// a bad address or a thread that didn't start.
bool spawn_counts_sender(std::shared_ptr<Counts> counts) {
  auto base = backend_url();
  if (!base) return false;
  // Nobody stops this thread: it ends with the process.
  return platform::start_detached_thread(kThreadName, [base = std::move(*base), counts = std::move(counts)] {
           counts_loop(base, counts, [] { return wait_for_next_round({}, kCountsInterval); }, backend_post_json);
         }).has_value();
}

void flush_counts_at_exit(Counts& counts, std::chrono::milliseconds limit) {
  auto base = backend_url();
  if (!base) {
    counts.save();
    return;
  }
  // One batch at most, so that exit isn't held up; what remains is saved to the file.
  send_counts(counts, 1, *base, limit);
}

}  // namespace tarnwick
