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

// The simulation's pace: a download of any size takes about 24 ticks.
inline constexpr std::uint64_t kSimulatedTicks = 24;
inline constexpr std::uint64_t kSimulatedUnknownSize = 50'000'000;
inline constexpr std::chrono::milliseconds kSimulatedTick{250};

// What the routine asks of the world; tests run it on a fake clock.
struct DownloadWorld {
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
  // ascending: a download fetches them again, as Repair does.
  std::function<std::vector<std::uint64_t>(std::optional<SteamKind>, const mods::InstalledItems& items)> damaged;
  std::function<void(std::string_view)> print;  // test-mode lines, to standard error
  std::function<void(const nlohmann::ordered_json& payload)> emit;  // the progress event
  std::string_view retry = kRetryPlay;  // what the refusals tell the player to do again
  std::function<void(std::chrono::milliseconds)> sleep;
  // The real download of the ids, polling the flag.
  std::function<std::expected<DownloadResult, std::string>(const std::vector<std::uint64_t>& ids,
                                                           const std::atomic<bool>& cancel)>
      download;
};
// Who downloads: a join ("join-progress", its refusals ending "press Play
// again") or the Mods page ("mods-progress").
enum class DownloadFor { kJoin, kModsPage };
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

// force: fetch every mod, not only those that aren't ready (only the
// simulation chooses; the helper itself asks Steam, which skips what it finds
// ready). Ready means installed and current in the libraries of the Steam
// that holds DayZ, with files that aren't damaged. Where the helper can't
// reach that Steam (helper_reaches: the Flatpak Steam holds DayZ), anything
// but a list whose every mod is ready is refused (helper_refusal) at once,
// before Steam's state is asked (starting that Steam would not help); such a
// list, once that Steam runs signed in, is answered as done without a Steam
// job, so that Play starts.
// `asked_by`: the page load whose command asks (SteamJobs::begin).
std::expected<DownloadResult, std::string> download_wanted_mods(SteamJobs& guard, PageLoad asked_by,
                                                                std::span<const WantedMod> mods, bool force,
                                                                const DownloadWorld& world);

}  // namespace tarnwick::join
