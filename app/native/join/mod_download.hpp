#pragma once
// Fetching a list of wanted mods through Steam, one Steam job at a time,
// with progress events: the download before a join ("join-progress") and on
// the Mods page ("mods-progress"). In test mode nothing is fetched: the plan
// is printed and the progress simulated.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "join/launch_request.hpp"
#include "join/steam_jobs.hpp"
#include "mods/installed_items.hpp"
#include "steam/helper_jobs.hpp"
#include "steam/steam_call.hpp"
#include "steam/steam_detect.hpp"

namespace tarnwick {
class App;
}

namespace tarnwick::join {

inline constexpr std::size_t kMaxWantedMods = 512;
inline constexpr std::string_view kTooManyMods = "too many mods";
// The refusals that reach a player end with what to do again once the cause
// is mended ({retry} below): kRetryPlay for a join's, kRetryOnModsPage for the
// Mods page's, which has no Play (both beside the Steam calls' own texts).
using tarnwick::kRetryOnModsPage;
using tarnwick::kRetryPlay;
inline constexpr std::string_view kDayzRunning = "DayZ is already running. Close it first, then {}.";
inline constexpr std::string_view kSteamNotRunning = "Steam isn't running. Start Steam, then {}.";
inline constexpr std::string_view kSteamSignedOut =
    "Steam is open but not signed in (or is in offline mode). Sign in to Steam, then {}.";
// The same where both Steams are installed, naming the one meant: the first
// {} is kFlatpakSteamName or kNativeSteamName.
inline constexpr std::string_view kNamedSteamNotRunning = "{} isn't running. Start it, then {}.";
inline constexpr std::string_view kNamedSteamSignedOut =
    "{} is open but not signed in (or is in offline mode). Sign in to it, then {}.";
inline constexpr std::string_view kFlatpakSteamName = "The Flatpak Steam";
inline constexpr std::string_view kNativeSteamName = "The Steam from your distribution's packages";

// A mod whose files are damaged though Steam has it installed and current:
// Steam checks nothing it has installed, so a download asks for it again and
// looks again after; these are its failure messages. Without force (a join,
// an update) Steam fetched nothing; Repair (force) then has Steam install it
// afresh, and only when that leaves it damaged or gone is it given up.
inline constexpr std::string_view kDamagedNotFetched =
    "Its files are damaged, and Steam didn't fetch it again: Steam doesn't check the files of a mod it has "
    "installed. Repair it to have Steam install it afresh.";
inline constexpr std::string_view kStillDamaged =
    "Its files are still damaged after Steam installed it afresh. Restart Steam, then repair it again.";
inline constexpr std::string_view kNotReinstalled =
    "Steam didn't install it again. Restart Steam, then repair it again.";
inline constexpr std::string_view kNotLetGo =
    "Its files are damaged, and Steam wouldn't let go of it to install it afresh. Restart Steam, then repair it "
    "again.";

// The simulation's pace: a download of any size takes about 24 ticks.
inline constexpr std::uint64_t kSimulatedTicks = 24;
inline constexpr std::uint64_t kSimulatedUnknownSize = 50'000'000;
inline constexpr std::chrono::milliseconds kSimulatedTick{250};

// Who downloads: a join ("join-progress", its refusals ending "press Play
// again") or the Mods page ("mods-progress").
enum class DownloadFor { kJoin, kModsPage };

// What the routine asks of the world; tests run it on a fake clock.
struct DownloadWorld {
  // A join's download fetches nothing while DayZ is in no library: the launch
  // after could only refuse. The Mods page may fetch mods all the same.
  DownloadFor who = DownloadFor::kJoin;
  std::function<bool()> dayz_running;
  std::function<bool()> test_mode;
  // The Steam that holds DayZ (dayz_steam), asked once per download;
  // nothing when DayZ is in no library.
  std::function<std::optional<DayzSteam>()> dayz_steam;
  // That Steam's state (steam_state), and which Steams are installed.
  std::function<SteamState(std::optional<SteamKind>)> steam_state;
  std::function<SteamPair()> installed_steams;
  // The mods installed in that Steam's libraries (libraries_of), or in every
  // library when DayZ is in none.
  std::function<mods::InstalledItems(std::optional<SteamKind>)> installed_items;
  // Of some of those, the ones whose files are damaged (mods::find_damaged_mods),
  // ascending: a download asks Steam for them again, and looks again after.
  std::function<std::vector<std::uint64_t>(std::optional<SteamKind>, const mods::InstalledItems& items)> damaged;
  std::function<void(std::string_view)> print;  // test-mode lines, to standard error
  std::function<void(const nlohmann::ordered_json& payload)> emit;  // the progress event
  std::string_view retry = kRetryPlay;  // what the refusals tell the player to do again
  std::function<void(std::chrono::milliseconds)> sleep;
  // The real download of the ids, polling the flag; `refetch`, of those, the
  // ones Steam is asked for even when it has them installed and current.
  std::function<std::expected<DownloadResult, std::string>(const std::vector<std::uint64_t>& ids,
                                                           const std::vector<std::uint64_t>& refetch,
                                                           const std::atomic<bool>& cancel)>
      download;
  // Repair's reinstall: unsubscribing the ids through the helper (Steam
  // removes an unsubscribed item once the game has quit), then deleting what
  // is left of a mod's folder in that Steam's libraries (the entry itself, a
  // link as a link), so that the download after installs it afresh.
  std::function<std::expected<vestrel_steam::RemovalLists, std::string>(const std::vector<std::uint64_t>& ids,
                                                                        const std::atomic<bool>& cancel)>
      unsubscribe;
  std::function<std::expected<void, std::string>(std::optional<SteamKind>, std::uint64_t id)> discard;
  std::function<void(std::string_view)> diag;  // one developer line, "tarnwick: " added
};
// `machine` is read afresh for each question.
DownloadWorld system_download_world(App& app, DownloadFor who, std::function<LocalSystem()> machine = local_system);

// DayZ running, as a refusal ending with `retry`.
std::string dayz_running_refusal(std::string_view retry);

// Steam's state as a refusal ending with `retry`: nothing when it runs and is
// signed in. Where both Steams are installed the player may have the other
// one open, so the sentence names the one asked (`steam`); with one Steam
// installed, or no particular one asked (DayZ in no library), the plain texts.
std::optional<std::string> steam_not_ready(SteamState state, std::optional<SteamKind> steam, SteamPair installed,
                                           std::string_view retry);

// What test mode prints of a Steam plan (the helper's operations, one a
// line): a heading, then each operation indented.
std::string test_mode_plan_text(std::span<const std::string> plan);

// The mods in order, without id 0 and without repeats (the first of an id,
// with its size, stays).
std::vector<WantedMod> distinct_wanted_mods(std::span<const WantedMod> mods);

// For a join, DayZ must be in a Steam library (kDayzNotFound otherwise),
// checked right after DayZ running, before test mode or Steam is asked.
// Ready means installed and current in the libraries of the Steam that
// holds DayZ, with files the mods scan doesn't find damaged. That is our
// judgement, not Steam's: Steam skips what it has installed and current,
// damaged or not, so a damaged mod is asked for again (refetch) and its files
// are looked at again after the download. One still damaged fails with
// kDamagedNotFetched. force (Repair, Nudge, Check for updates) asks Steam for
// every mod again, and has one still damaged installed afresh (unsubscribed,
// its folder deleted, downloaded again) before giving up on it; the
// simulation fetches every one. Where the helper can't reach that Steam
// (helper_reaches: the Flatpak Steam holds DayZ), anything but a list whose
// every mod is ready is refused (helper_refusal) at once, before Steam's
// state is asked (starting that Steam would not help); such a list, once
// that Steam runs signed in, is answered as done without a Steam job, so
// that Play starts.
// `asked_by`: the page load whose command asks (SteamJobs::begin).
std::expected<DownloadResult, std::string> download_wanted_mods(SteamJobs& guard, PageLoad asked_by,
                                                                std::span<const WantedMod> mods, bool force,
                                                                const DownloadWorld& world);

}  // namespace tarnwick::join
