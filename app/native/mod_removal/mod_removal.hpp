#pragma once
// Removing mods in bulk (unsubscribing them through the Steam helper, one
// Steam job with a "mods-remove-progress" event per mod) and freeing the
// space of removed mods: a folder Steam no longer has subscribed, installed
// or downloading is deleted by the program itself — only inside Steam's
// Workshop content folders, never through a link (a mod folder that is a
// link loses the link alone). In test mode nothing is
// unsubscribed or deleted; the plan is printed and the progress simulated.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "join/steam_jobs.hpp"
#include "shell/events.hpp"
#include "steam/steam_detect.hpp"
#include "vestrel_steam/protocol.hpp"

namespace tarnwick {
class App;
}

namespace tarnwick::mod_removal {

using vestrel_steam::RemovalLists;

// What the removal's refusals (DayZ running, Steam's state) tell the player
// to do again.
inline constexpr std::string_view kRetryRemoval = "remove mods";
// A removal that takes a mod only the Flatpak Steam's library holds: the
// helper would unsubscribe it through the native Steam, which never had it,
// and the Flatpak Steam would keep it. {} how many of the chosen mods.
inline constexpr std::string_view kOnlyFlatpakHasOne =
    "1 of these mods is only in the Flatpak Steam's library, and Tarnwick can't remove mods through that Steam: "
    "unsubscribe from it on its Workshop page in the Flatpak Steam, or leave it out of the selection.";
inline constexpr std::string_view kOnlyFlatpakHasMany =
    "{} of these mods are only in the Flatpak Steam's library, and Tarnwick can't remove mods through that Steam: "
    "unsubscribe from them on their Workshop pages in the Flatpak Steam, or leave them out of the selection.";
inline constexpr std::string_view kTestRemoveFailSetting = "TARNWICK_TEST_REMOVE_FAIL";
// Subscribed, installed, needs update, downloading, download pending: Steam
// still has the item. The legacy-item bit (2) is not among them.
inline constexpr std::uint32_t kFreeingMask = 0x3D;
inline constexpr std::size_t kMaxFreeIds = 500;
inline constexpr std::chrono::milliseconds kSimulatedPause{250};

// The answer of mods_remove: {removed, freed, failed, skipped, dryRun}.
struct RemoveResult {
  RemovalLists lists;
  std::uint64_t freed = 0;
  std::vector<std::string> dry_run;
};
nlohmann::ordered_json to_json(const RemoveResult& r);

// What freeing asks of the world; tests hand in their own.
struct FreeWorld {
  std::function<bool()> dayz_running;
  // Steam's state of the ids (query_item_status), which a set flag stops.
  std::function<std::expected<std::vector<vestrel_steam::ItemInfo>, std::string>(const std::vector<std::uint64_t>&,
                                                                                 const std::atomic<bool>& cancel)>
      query_status;
  // The machine's libraries and the Steams that list them (steam_library_list).
  // Only those of the Steam the status was asked of (kHelperSteam's) are
  // freed from: a copy in the other Steam's library is that Steam's, whatever
  // the helper's Steam says of the id.
  std::function<std::vector<SteamLibrary>()> libraries;
  std::function<void(std::string_view)> diag;  // one developer line, "tarnwick: " added
  // Deletes a mod's folder entry inside a content folder, a link as a link
  // (platform::remove_tree).
  std::function<std::expected<void, std::string>(const std::filesystem::path&)> remove_folder;
};

// What a removal asks of the world.
struct RemovalWorld {
  std::function<bool()> dayz_running;
  std::function<bool()> test_mode;
  // The Steam that holds DayZ (dayz_steam), its state (steam_state) and which
  // Steams are installed.
  std::function<std::optional<DayzSteam>()> dayz_steam;
  std::function<SteamState(std::optional<SteamKind>)> steam_state;
  std::function<SteamPair()> installed_steams;
  // The machine's libraries and the Steams that list them (steam_library_list).
  std::function<std::vector<SteamLibrary>()> libraries;
  std::function<void(std::string_view)> print;  // test-mode lines, to standard error
  std::function<std::vector<std::uint64_t>()> fail_ids;
  std::function<void(const events::RemoveProgress&)> emit;
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<std::expected<RemovalLists, std::string>(const std::vector<std::uint64_t>&, const std::atomic<bool>&)>
      unsubscribe;
  FreeWorld free;
};
// `machine` is read afresh for each question.
RemovalWorld system_removal_world(App& app, std::function<LocalSystem()> machine = local_system);

// The ids of TARNWICK_TEST_REMOVE_FAIL: comma-separated, each piece trimmed;
// pieces that aren't numbers are skipped.
std::vector<std::uint64_t> parse_test_remove_fail(std::string_view value);
std::vector<std::uint64_t> test_remove_fail_ids();

// The ids installed (installed_workshop_items) in a library the helper's
// Steam doesn't list and in none that it does, in the given order.
std::vector<std::uint64_t> held_only_by_other_steam(std::span<const std::uint64_t> ids,
                                                    std::span<const SteamLibrary> libraries);

// The bytes of the files below `folder`; links count 0 and are not followed.
std::uint64_t dir_size(const std::filesystem::path& folder);

// What freeing found: the bytes it freed, and the ids Steam's status calls
// subscribed, in its order (subscribed again since their removal, in the
// Steam client say: no longer removed). The answer of mods_free_removed:
// {freed, subscribed}.
struct Freed {
  std::uint64_t bytes = 0;
  std::vector<std::uint64_t> subscribed;
  bool operator==(const Freed&) const = default;
};
nlohmann::ordered_json to_json(const Freed& f);

// Deletes the folders of the ids that Steam no longer has. Never fails. A set
// cancel flag (the Steam job's) stops the status query and the deleting
// between two folders: what is freed by then counts.
Freed free_removed(std::span<const std::uint64_t> ids, const std::atomic<bool>& cancel, const FreeWorld& world);
std::expected<Freed, std::string> free_removed_guarded(join::SteamJobs& guard, join::PageLoad asked_by,
                                                       std::span<const std::uint64_t> ids, const FreeWorld& world);

// A removal of `ids` (distinct, validated) that unsubscribes nothing: one
// event per id after each pause; a set cancel flag leaves the rest skipped.
RemovalLists simulate_unsubscribe(std::span<const std::uint64_t> ids, std::span<const std::uint64_t> fail_ids,
                                  std::chrono::milliseconds pause, const std::atomic<bool>& cancel,
                                  const RemovalWorld& world);
std::expected<RemovalLists, std::string> remove_mods_dry_run(join::SteamJobs& guard, join::PageLoad asked_by,
                                                             std::span<const std::uint64_t> ids,
                                                             std::span<const std::uint64_t> fail_ids,
                                                             const RemovalWorld& world);
// The removal itself, then freeing the removed mods' folders, in one job. A
// stopped removal frees nothing: the removed mods' folders are left to the
// freeing of removed mods at the next start.
std::expected<RemoveResult, std::string> remove_mods(join::SteamJobs& guard, join::PageLoad asked_by,
                                                     std::span<const std::uint64_t> ids, const RemovalWorld& world);

// The bodies of mods_remove and mods_free_removed, for the page load
// `asked_by`. Where the helper can't reach the Steam that holds DayZ
// (helper_reaches), a removal is refused (helper_refusal) and freeing answers
// 0, both at once and before Steam's state is asked.
std::expected<RemoveResult, std::string> mods_remove(join::SteamJobs& guard, join::PageLoad asked_by,
                                                     std::vector<std::uint64_t> ids, const RemovalWorld& world);
std::expected<Freed, std::string> mods_free_removed(join::SteamJobs& guard, join::PageLoad asked_by,
                                                    std::span<const std::uint64_t> ids, const RemovalWorld& world);

}  // namespace tarnwick::mod_removal
