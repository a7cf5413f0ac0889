#pragma once
// The Steam-job guard: one Steam job (a join's download, a download or a
// removal on the Mods page, freeing space) at a time, with a cancel flag the
// job's driver polls, and the Workshop titles Steam reported for finished
// downloads, which name the mod links of later launches.
//
// A driver calls begin, does its work polling its job's flag, and calls end
// whether the work succeeded or not. The two locks are never held together,
// nor across Steam, file or process work.
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tarnwick::join {

inline constexpr std::string_view kStillClosing =
    "Tarnwick is still closing its Steam connection. Try again in a few seconds.";
inline constexpr std::string_view kAlreadyGettingMods = "Tarnwick is already getting mods for another server.";

struct SteamJob {
  // Set by SteamJobs::cancel; the driver reads it through its own pointer,
  // without the guard's lock.
  std::atomic<bool> cancel{false};
};

class SteamJobs {
 public:
  // A new job, or one of the two texts above while a job is registered
  // (cancelled or not).
  std::expected<std::shared_ptr<SteamJob>, std::string> begin();
  // Lets go of whatever job is registered.
  void end();
  // A job is registered, cancelled or not.
  bool busy();
  // Sets the registered job's flag; nothing without one.
  void cancel();

  // Titles blank after trimming are skipped; a later title for an id
  // replaces the earlier one. Titles are stored untrimmed.
  void remember_titles(std::span<const std::pair<std::uint64_t, std::string>> pairs);
  std::optional<std::string> title_of(std::uint64_t id);

 private:
  std::mutex job_mutex_;
  std::shared_ptr<SteamJob> job_;  // empty: no Steam job runs

  std::mutex titles_mutex_;
  std::unordered_map<std::uint64_t, std::string> titles_;
};

// Lets go of the registered job when it goes out of scope: a driver's end,
// however its work ends.
class EndSteamJob {
 public:
  explicit EndSteamJob(SteamJobs& guard) : guard_(guard) {}
  ~EndSteamJob() { guard_.end(); }
  EndSteamJob(const EndSteamJob&) = delete;
  EndSteamJob& operator=(const EndSteamJob&) = delete;

 private:
  SteamJobs& guard_;
};

}  // namespace tarnwick::join
