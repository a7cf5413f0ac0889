#pragma once
// The mods state held in the application state: the Workshop details cache
// and its fetcher, the mod folders' walks (kept, and under way), the
// download progress marks, the one mods-check slot and the play history read
// last. Each part has its own lock; no two are ever held together.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mods/folder_inspection.hpp"
#include "play_history/mods_history.hpp"
#include "workshop/details_cache.hpp"

namespace tarnwick::mods {

using DetailsFetcher = workshop::DetailsFetcher;
using MonoClock = workshop::MonoClock;

inline constexpr std::string_view kAlreadyChecking = "Tarnwick is already checking your mods.";

// What the last walk of one mod folder found, and the manifest record it
// was made under. Kept per folder: the same mod in two libraries has two.
struct CachedWalk {
  std::uint64_t id = 0;
  std::string manifest;    // the record's manifest id; empty without a record
  std::uint64_t size = 0;  // the record's size; 0 without a record
  std::optional<std::string> name;
  FolderWalk walk;
  bool exists = false;
  // Walked while Steam was writing the folder: no account of it once Steam is done.
  bool in_flux = false;
  // The walk found the folder damaged. Steam repairs a folder under the same
  // manifest record, and nothing but the repaired files tells, so such a walk
  // is no account of the folder at the next look either.
  bool damaged = false;
};

// A walk of one folder under way: a second asker of the same folder, under
// the same record, waits for its answer instead of walking the folder too.
struct WalkUnderWay {
  std::uint64_t id = 0;
  std::string manifest;
  std::uint64_t size = 0;
  bool in_flux = false;
  std::uint64_t forgets = 0;  // forget_walks' count as the walk began
  std::promise<CachedWalk> promise;
  std::shared_future<CachedWalk> answer = promise.get_future().share();
};

// A folder's key in the walk cache: its path as the system spells it.
using FolderKey = std::filesystem::path::string_type;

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

  // The kept walks and the walks under way, by folder. The lock is a leaf:
  // it is never held across a walk, nor while waiting for one.
  std::mutex scan_cache_mutex;
  std::unordered_map<FolderKey, CachedWalk> scan_cache;
  std::unordered_map<FolderKey, std::shared_ptr<WalkUnderWay>> walks_under_way;
  // Counts forget_walks calls; each forgotten mod keeps the count of the last
  // call that named it, so a walk under way then is kept for no one.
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

  // How a mod folder is walked, and what is told, when set, as an asker
  // begins to wait for another's walk of the same folder: tests slow the one
  // and wait on the other.
  std::function<FolderWalk(const std::filesystem::path&)> walk_folder = walk_mod_folder;
  std::function<void(const std::filesystem::path&)> walk_wait_begins;
};

// Takes the check slot, or "Tarnwick is already checking your mods.".
std::expected<std::shared_ptr<CheckToken>, std::string> begin_check(ModsState& state);
// Asks a running check to stop before its next mod; nothing without one.
void cancel_check(ModsState& state);
void end_check(ModsState& state);

// Forgets the kept walks of these mods, in every library, and the walks of
// them under way, so the next scan walks their folders again: a download may
// have rewritten a folder under the same manifest record (a repair fetches
// the version already installed).
void forget_walks(ModsState& state, std::span<const std::uint64_t> ids);

// The names the kept walks found, one per walked folder (a mod in two
// libraries may give two).
std::vector<std::pair<std::uint64_t, std::string>> kept_mod_names(ModsState& state);

}  // namespace tarnwick::mods
