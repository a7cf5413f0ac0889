#pragma once
// The Steam-job guard: one Steam job (a join's download, a download or a
// removal on the Mods page, freeing space) at a time, with a cancel flag the
// job's driver polls, and the Workshop titles Steam reported for finished
// downloads, which name the mod links of later launches.
//
// A driver calls begin, does its work polling its job's flag, and calls end
// whether the work succeeded or not. The two locks are never held together,
// nor across Steam, file or process work.
//
// Each job is asked for by one load of the window's page (the desktop shell
// numbers them). When the page's process is lost, the page loaded in its
// place knows nothing of what the lost one asked for: that job is stopped,
// and one the lost page's commands ask for later (a command still reading
// Steam's state when the page went) is never started, so the new page never
// meets "already getting mods" for work it can't see.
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
// The answer to a lost page's command; the page is gone, so no player reads it.
inline constexpr std::string_view kPageGone = "The page that asked for this is gone, so it was not started.";

// Which load of the window's page asked (platform::desktop::CommandCall::page).
using PageLoad = std::uint64_t;
// What a call that no load of the page made carries (the shell counts loads
// from 1): a call the program makes itself, or a test's. No lost page is its
// asker, so no page's loss stops or refuses its jobs.
inline constexpr PageLoad kNoPageLoad = 0;

struct SteamJob {
  explicit SteamJob(PageLoad asked_by) : asked_by(asked_by) {}
  const PageLoad asked_by;
  // Set by SteamJobs::cancel; the driver reads it through its own pointer,
  // without the guard's lock.
  std::atomic<bool> cancel{false};
};

class SteamJobs {
 public:
  // A new job, or one of the two texts above while a job is registered
  // (cancelled or not), or kPageGone when the page load that asks was lost
  // (never for kNoPageLoad).
  std::expected<std::shared_ptr<SteamJob>, std::string> begin(PageLoad asked_by);
  // Lets go of whatever job is registered.
  void end();
  // A job is registered, cancelled or not.
  bool busy();
  // Sets the registered job's flag; nothing without one.
  void cancel();
  // The page of this load, and every earlier one, is gone: their jobs are
  // refused from now on, and the registered job is cancelled when one of
  // them asked for it (a job of kNoPageLoad is none of theirs). True when it
  // was.
  bool page_lost(PageLoad page);
  // Whether that load's page is gone: its commands need not even look at
  // Steam (begin refuses them all the same).
  bool page_gone(PageLoad page);

  // Titles blank after trimming are skipped; a later title for an id
  // replaces the earlier one. Titles are stored untrimmed.
  void remember_titles(std::span<const std::pair<std::uint64_t, std::string>> pairs);
  std::optional<std::string> title_of(std::uint64_t id);

 private:
  std::mutex job_mutex_;
  std::shared_ptr<SteamJob> job_;  // empty: no Steam job runs
  PageLoad first_live_page_ = 0;   // loads before it were lost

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
