#pragma once
// The one application state that every native command reads. Created by the
// setup step, registered once, never replaced; its paths are fixed, its
// shared records carry their own locks.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "join/steam_jobs.hpp"
#include "lib/marks.hpp"
#include "live/live_state.hpp"
#include "mods/mods_state.hpp"

namespace tarnwick {

struct AppState {
  AppState(std::filesystem::path cache_folder, std::shared_ptr<StartupTimer> timer,
           std::shared_ptr<live::LiveState> live, mods::ModsState mods)
      : cache_dir(std::move(cache_folder)),
        startup_timer(std::move(timer)),
        live_state(std::move(live)),
        mods_state(std::move(mods)) {}

  // The list document cache store sits here, before cache_dir, once the
  // backend client lands; it is built from the same cache folder.
  std::filesystem::path cache_dir;  // <application folder>/cache
  std::shared_ptr<StartupTimer> startup_timer;
  std::shared_ptr<live::LiveState> live_state;
  mods::ModsState mods_state;
  // The seen and joined counters (`counts_state`, "counts.json" in the
  // application folder) sit here once the counters land.
  join::SteamJobs steam_jobs;

  std::mutex pending_join_link_mutex;
  std::optional<std::string> pending_join_link;

  // The application folder: the parent of the cache folder.
  std::filesystem::path app_folder() const {
    return cache_dir.has_parent_path() ? cache_dir.parent_path() : cache_dir;
  }
};

}  // namespace tarnwick
