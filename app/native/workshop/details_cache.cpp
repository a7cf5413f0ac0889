#include "workshop/details_cache.hpp"

#include <string_view>
#include <system_error>
#include <thread>

#include "steam/plain_text.hpp"

namespace tarnwick::workshop {
namespace {

using namespace std::chrono_literals;

constexpr auto kRefreshAfter = 300s;
constexpr auto kNewIdAfter = 60s;
constexpr auto kCheckAfter = 10s;
// A failed fetch counts as this long ago, so that the next one waits
// 60 s for known ids and none for new ones.
constexpr auto kFailureBackdate = 240s;

std::int64_t whole_seconds_since(MonoClock::time_point then, MonoClock::time_point now) {
  if (now <= then) return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(now - then).count();
}

bool fetch_due(const DetailsCache& c, std::span<const std::uint64_t> ids, bool synchronous,
               MonoClock::time_point now) {
  if (!c.last_fetch) return true;
  bool new_id = false;
  for (auto id : ids) new_id = new_id || !c.asked.contains(id);
  const auto elapsed = whole_seconds_since(*c.last_fetch, now);
  return elapsed >= kRefreshAfter.count() || (elapsed >= kNewIdAfter.count() && new_id) ||
         (elapsed >= kCheckAfter.count() && synchronous);
}

void finish_fetch(DetailsCache& c, std::span<const std::uint64_t> ids,
                  const std::expected<PublishedVersions, std::string>& result, MonoClock::time_point now) {
  std::lock_guard lock(c.mutex);
  c.in_flight = false;
  if (result) {
    for (const auto& [id, v] : *result) c.versions[id] = v;
    c.asked.insert(ids.begin(), ids.end());
    return;
  }
  // Nothing shows the error: the scan just finds no Web API evidence.
  if (now.time_since_epoch() >= kFailureBackdate) {
    c.last_fetch = now - kFailureBackdate;
  } else {
    c.last_fetch.reset();
  }
}

std::optional<std::uint64_t> manifest_number(std::string_view text) {
  text = trim_space(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  return parse_u64(text);
}

}  // namespace

bool DetailsSource::start_detached_thread(std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void workshop_details_thread(DetailsFetcher fetcher, std::vector<std::uint64_t> ids,
                             std::shared_ptr<DetailsCache> cache, MonoNow now) {
  const auto result = fetcher(ids);
  finish_fetch(*cache, ids, result, now());
}

PublishedVersions refresh_workshop_details(const DetailsSource& source, std::span<const std::uint64_t> ids,
                                           bool synchronous) {
  if (!source.fetcher || !source.cache) return {};
  DetailsCache& c = *source.cache;
  {
    std::unique_lock lock(c.mutex);
    const auto now = source.now();
    if (ids.empty() || c.in_flight || !fetch_due(c, ids, synchronous, now)) return c.versions;
    c.in_flight = true;
    c.last_fetch = now;
  }
  std::vector<std::uint64_t> copy(ids.begin(), ids.end());
  if (synchronous) {
    const auto result = source.fetcher(copy);
    finish_fetch(c, copy, result, source.now());
  } else {
    auto fetcher = source.fetcher;
    auto cache = source.cache;
    auto now = source.now;
    const bool started = source.start([fetcher, copy, cache, now]() mutable {
      workshop_details_thread(std::move(fetcher), std::move(copy), std::move(cache), std::move(now));
    });
    // The one-fetch rule must not stay set for ever: a fetch that never ran
    // counts as failed.
    if (!started) finish_fetch(c, copy, std::unexpected(std::string("couldn't start")), source.now());
  }
  std::lock_guard lock(c.mutex);
  return c.versions;
}

bool outdated_by_details(const mods::AcfItem& item, const PublishedVersion* published) {
  if (!published) return false;
  const auto installed = manifest_number(item.manifest);
  if (installed && *installed != 0 && published->content_manifest != 0)
    return *installed != published->content_manifest;
  return item.timeupdated != 0 && item.timeupdated < published->time_updated;
}

}  // namespace tarnwick::workshop
