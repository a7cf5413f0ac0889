#pragma once
// The three Steam jobs, each one helper process from start to end: a status
// query, a download with progress and an unsubscribe with progress. They run
// on a blocking worker inside the one-at-a-time Steam-job guard, whose cancel
// flag they read at least every 250 ms.
#include <atomic>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "steam/steam_helper.hpp"
#include "vestrel_steam/protocol.hpp"

namespace tarnwick {

class App;

// One item that could not be made ready.
struct FailedItem {
  std::uint64_t id = 0;
  std::string message;
  bool operator==(const FailedItem&) const = default;
};

struct DownloadResult {
  bool ok = false;
  bool cancelled = false;
  std::vector<FailedItem> failed;     // in the order of their first failure
  std::vector<std::string> dry_run;   // the helper's plan in test mode
  // (id, title) of the finished items that have a title; not sent to the page.
  std::vector<std::pair<std::uint64_t, std::string>> titles;
};

// {ok, cancelled, failed: [{id, message}], dryRun}
nlohmann::ordered_json to_json(const DownloadResult& r);

inline constexpr std::string_view kItemNotReady = "Steam couldn't get it ready.";

// A job's answer when the helper can't reach the Steam that holds DayZ (the
// Flatpak one; Valve's library finds no client inside its sandbox, and a
// native Steam running beside it would work on libraries that DayZ doesn't
// use), given at once, without starting the helper. Each ends with what to do
// in the Flatpak Steam or else with the native Steam. The download's reaches
// a join and the Mods page alike, so it names neither's button.
inline constexpr std::string_view kFlatpakNoDownload =
    "Tarnwick can't download mods through the Flatpak Steam. Subscribe to them on their Workshop pages in the "
    "Flatpak Steam, then try again, or install DayZ in the library of the Steam from your "
    "distribution's packages.";
inline constexpr std::string_view kFlatpakNoRemoval =
    "Tarnwick can't remove mods through the Flatpak Steam. Unsubscribe from them on their Workshop pages in the "
    "Flatpak Steam, or install DayZ in the library of the Steam from your distribution's packages.";
inline constexpr std::string_view kFlatpakNoStatus =
    "Tarnwick can't ask the Flatpak Steam about mods. See to them on their Workshop pages in the Flatpak Steam, "
    "or install DayZ in the library of the Steam from your distribution's packages.";
// Where the native Steam lists DayZ's library as well, it holds DayZ once it
// runs (and the Flatpak one doesn't alone): the same, but ending so.
inline constexpr std::string_view kInstallDayzNatively =
    "install DayZ in the library of the Steam from your distribution's packages.";
inline constexpr std::string_view kStartNativeSteam =
    "start the Steam from your distribution's packages, whose library already holds DayZ.";

// The refusal of a job (download, unsubscribe or status) for that Steam.
std::string helper_refusal(vestrel_steam::Op op, const DayzSteam& dayz);

// The state of each item, as Steam sees it now. A set cancel flag ends the
// job at its next look (kStatusStopped).
inline constexpr std::string_view kStatusStopped = "The status query was stopped.";
std::expected<std::vector<vestrel_steam::ItemInfo>, std::string> query_item_status(
    const std::vector<std::uint64_t>& ids, const std::atomic<bool>& cancel, const HelperSetup& setup = {});

// Subscribes to and downloads the items, emitting `progress_event`
// ("join-progress" or "mods-progress") with each of the helper's progress
// reports; `refetch` (some of the ids) Steam is asked for even when it has
// them installed and current. A set cancel flag sends one cancel; an answer
// that has not come 5 s later ends the job as cancelled.
std::expected<DownloadResult, std::string> download_with_progress(const std::vector<std::uint64_t>& ids,
                                                                   const std::vector<std::uint64_t>& refetch,
                                                                   bool dry_run, const std::atomic<bool>& cancel,
                                                                   App& app, std::string_view progress_event,
                                                                   const HelperSetup& setup = {});

// Unsubscribes the items, emitting "mods-remove-progress" for each one the
// helper reports. A helper that stops or falls silent for 45 s part-way gives
// what was recorded, the rest counted as failed (or skipped after a cancel).
std::expected<vestrel_steam::RemovalLists, std::string> unsubscribe_with_progress(
    const std::vector<std::uint64_t>& ids, const std::atomic<bool>& cancel, App& app,
    const HelperSetup& setup = {});

}  // namespace tarnwick
