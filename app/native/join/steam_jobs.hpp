#pragma once
// The Steam-job guard: one Steam job (a download, a removal, freeing space)
// at a time, with a cancel flag, and the remembered item titles.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tarnwick::join {

struct SteamJob {
  std::atomic<bool> cancel{false};
};

struct SteamJobs {
  std::mutex job_mutex;
  std::shared_ptr<SteamJob> job;  // empty: no Steam job runs

  std::mutex titles_mutex;
  std::map<std::uint64_t, std::string> titles;
};

}  // namespace tarnwick::join
