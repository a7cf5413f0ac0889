#pragma once
// What the Steam Web API says about the current version of each installed
// Workshop item, kept for the mods scan and check: Steam's own manifest can
// lag behind the Workshop. A throttled fetch refreshes it — in the
// background during a scan (which never waits for the network), in the
// foreground during a check. At most one fetch runs at a time.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mods/workshop_manifest.hpp"

namespace tarnwick::workshop {

struct PublishedVersion {
  std::uint64_t content_manifest = 0;  // "hcontent_file": the manifest id of the current content
  std::uint64_t time_updated = 0;      // "time_updated", seconds since 1970
  bool operator==(const PublishedVersion&) const = default;
};
using PublishedVersions = std::unordered_map<std::uint64_t, PublishedVersion>;

// Asks the Web API about the ids; blocking.
using DetailsFetcher =
    std::function<std::expected<PublishedVersions, std::string>(std::span<const std::uint64_t> ids)>;

using MonoClock = std::chrono::steady_clock;
using MonoNow = std::function<MonoClock::time_point()>;
// Runs a background fetch; false when it couldn't be started.
using StartBackground = std::function<bool(std::function<void()> work)>;

// Shared by the mods state and a running background fetch, so it outlives
// either while a fetch runs. Every field is read and written under `mutex`.
struct DetailsCache {
  std::mutex mutex;
  // When the latest fetch began; after a failure, the failure's moment less
  // 240 s. Absent before the first fetch.
  std::optional<MonoClock::time_point> last_fetch;
  PublishedVersions versions;             // added or replaced, never removed
  std::unordered_set<std::uint64_t> asked;  // ids of successful fetches
  bool in_flight = false;
};

// Everything a refresh uses.
struct DetailsSource {
  std::shared_ptr<DetailsCache> cache = std::make_shared<DetailsCache>();
  DetailsFetcher fetcher;  // none: nothing is ever fetched
  MonoNow now = [] { return MonoClock::now(); };
  StartBackground start = start_detached_thread;

  // A new thread of its own, never joined.
  static bool start_detached_thread(std::function<void()> work);
};

// Fetch rules (whole seconds since the last fetch): never fetched, 300 s,
// 60 s with an id not asked before, 10 s for a synchronous call (a check).
// A synchronous call waits for the fetch it starts; otherwise the fetch runs
// in the background. Answers a copy of what is known then.
PublishedVersions refresh_workshop_details(const DetailsSource& source, std::span<const std::uint64_t> ids,
                                           bool synchronous);

// The body of the background fetch.
void workshop_details_thread(DetailsFetcher fetcher, std::vector<std::uint64_t> ids,
                             std::shared_ptr<DetailsCache> cache, MonoNow now);

// The Web API shows a newer version than the installed one: the manifest ids
// decide when both are known, else the times.
bool outdated_by_details(const mods::AcfItem& item, const PublishedVersion* published);

}  // namespace tarnwick::workshop
