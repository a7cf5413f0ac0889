#pragma once
// The one application state that every native command reads. Created by the
// setup step, registered once, never replaced; its paths are fixed, its
// shared records carry their own locks.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "counts/counts.hpp"
#include "join/steam_jobs.hpp"
#include "backend/list_cache.hpp"
#include "shell/marks.hpp"
#include "live/live_state.hpp"
#include "mods/mods_state.hpp"

namespace tarnwick {

struct AppState {
  AppState(std::filesystem::path cache_folder, std::shared_ptr<StartupTimer> timer,
           std::shared_ptr<live::LiveState> live, mods::DetailsFetcher details_fetcher)
      : cache_store{cache_folder},
        cache_dir(std::move(cache_folder)),
        startup_timer(std::move(timer)),
        live_state(std::move(live)),
        mods_state(std::move(details_fetcher)),
        counts_state(std::make_shared<Counts>(Counts::file_beside(cache_dir))) {}

  CacheStore cache_store;           // the list documents, in the cache folder
  std::filesystem::path cache_dir;  // <application folder>/cache
  std::shared_ptr<StartupTimer> startup_timer;
  std::shared_ptr<live::LiveState> live_state;
  mods::ModsState mods_state;
  // "counts.json" in the application folder; shared with the thread "counts".
  std::shared_ptr<Counts> counts_state;
  join::SteamJobs steam_jobs;

  std::mutex pending_join_link_mutex;
  std::optional<std::string> pending_join_link;

  // The application folder: the parent of the cache folder.
  std::filesystem::path app_folder() const {
    return cache_dir.has_parent_path() ? cache_dir.parent_path() : cache_dir;
  }
};

}  // namespace tarnwick
