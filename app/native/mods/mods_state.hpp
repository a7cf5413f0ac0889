#pragma once
// The mods state held in the application state: the Workshop details cache
// and its fetcher, the scan cache of folder walks, the download progress
// marks, the one mods-check slot and the play history read last. Each part
// has its own lock; no two are ever held together.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "mods/folder_inspection.hpp"
#include "play_history/mods_history.hpp"
#include "workshop/details_cache.hpp"

namespace tarnwick::mods {

using DetailsFetcher = workshop::DetailsFetcher;
using MonoClock = workshop::MonoClock;

inline constexpr std::string_view kAlreadyChecking = "Tarnwick is already checking your mods.";

// What the last walk of one mod folder found, keyed by the folder and the
// manifest record it was made under.
struct CachedWalk {
  std::filesystem::path folder;
  std::string manifest;    // the record's manifest id; empty without a record
  std::uint64_t size = 0;  // the record's size; 0 without a record
  std::optional<std::string> name;
  FolderWalk walk;
  bool exists = false;
  // Walked while Steam was writing the folder: no account of it once Steam is done.
  bool in_flux = false;
};

// The progress last seen for a mod Steam is busy with.
struct ProgressMark {
  std::uint64_t done = 0;
  MonoClock::time_point since;  // the scan that first saw this figure, or last saw staging active
};

struct CheckToken {
  std::atomic<bool> cancel{false};
};

struct StoredHistory {
  play_history::ModsHistory history;
  MonoClock::time_point stored;
};

// Whole seconds since 1970 (0 for a clock before 1970).
using WallSeconds = std::function<std::uint64_t()>;
std::uint64_t wall_seconds_now();

struct ModsState {
  explicit ModsState(DetailsFetcher fetcher);
  ModsState(const ModsState&) = delete;
  ModsState& operator=(const ModsState&) = delete;

  // The details cache (shared with a running background fetch) and the fetcher.
  workshop::DetailsSource details;

  std::mutex scan_cache_mutex;
  std::unordered_map<std::uint64_t, CachedWalk> scan_cache;
  // Counts forget_walks calls; each forgotten mod keeps the count of the last
  // call that named it, so a scan under way then stores no walk of it.
  std::uint64_t forgets = 0;
  std::unordered_map<std::uint64_t, std::uint64_t> forgotten;

  std::mutex progress_mutex;
  std::unordered_map<std::uint64_t, ProgressMark> progress;

  std::mutex check_mutex;
  std::shared_ptr<CheckToken> check;  // empty: no check runs

  std::mutex history_mutex;
  std::optional<StoredHistory> history;

  // The clocks of the scan, the history and the details cache; tests set
  // their own with set_clocks.
  workshop::MonoNow mono_now = [] { return MonoClock::now(); };
  WallSeconds wall_now = wall_seconds_now;
  void set_clocks(workshop::MonoNow mono, WallSeconds wall);
};

// Takes the check slot, or "Tarnwick is already checking your mods.".
std::expected<std::shared_ptr<CheckToken>, std::string> begin_check(ModsState& state);
// Asks a running check to stop before its next mod; nothing without one.
void cancel_check(ModsState& state);
void end_check(ModsState& state);

// Forgets the cached walks of these mods, so the next scan walks their
// folders again: a download may have rewritten a folder under the same
// manifest record (a repair fetches the version already installed).
void forget_walks(ModsState& state, std::span<const std::uint64_t> ids);

}  // namespace tarnwick::mods
