#pragma once
// The list of installed mods: every DayZ Workshop mod that Steam has on disk
// or is busy with, across all Steam libraries, with its size, expected size,
// version time and state, and the drive holding most of them.
//
// A scan is cheap enough to repeat every few seconds: it takes a mod
// folder's kept walk (folder_walks.hpp) and walks the folder again only when
// Steam is writing it, its manifest record (manifest id or size) changed,
// the kept walk was made while Steam wrote it, a download of the mod
// (mods_download or join_download) has ended since, or the kept walk found
// the folder damaged: Steam repairs a folder under the same record, and the
// repaired files are all that tell, so each scan walks the few damaged
// folders again and sees a repair at once. Walks are kept per folder, so a
// mod in two libraries keeps one of each. A folder that two scans (or a scan
// and the local game's damage check) come to at once is walked once, the
// second waiting for the first's walk. `walked` counts the walks a scan made
// itself. A check walks every folder itself, waits for fresh Workshop
// details, reports its progress and keeps its walks once it has finished.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mods/folder_inspection.hpp"
#include "mods/installed_items.hpp"
#include "mods/mods_state.hpp"

namespace tarnwick::mods {

// A busy mod whose progress figure hasn't moved for this long is stalled.
inline constexpr std::int64_t kStallSeconds = 15;

enum class WaitReason { kStalled, kNotStarted };

struct ModState {
  enum class Kind { kReady, kUpdate, kDownloading, kWaiting, kProblem };
  Kind kind = Kind::kReady;
  std::uint64_t done = 0;               // downloading
  std::optional<std::uint64_t> total;   // downloading: none without pending figures
  WaitReason reason = WaitReason::kNotStarted;  // waiting
  std::string message;                  // problem
  bool operator==(const ModState&) const = default;
};

struct ScannedMod {
  std::uint64_t id = 0;
  std::optional<std::string> name;
  std::uint64_t size = 0;      // bytes in the folder
  std::uint64_t expected = 0;  // the manifest record's size
  std::uint64_t updated = 0;   // the manifest record's time
  ModState state;
  std::optional<std::string> folder;  // none when it doesn't exist
};

struct ModScan {
  std::vector<ScannedMod> mods;
  std::optional<DriveSpace> drive;
  bool in_flight = false;
  std::uint32_t walked = 0;  // folders walked by this scan
  // A library holds Steam's Workshop folder for DayZ: the folder the Mods
  // page opens (`find_workshop_folder`), which Steam makes with the first mod.
  bool workshop_folder = false;
};

nlohmann::ordered_json to_json(const ModState& s);
nlohmann::ordered_json to_json(const ScannedMod& m);
nlohmann::ordered_json to_json(const ModScan& s);  // {mods, drive, inFlight, walked, workshopFolder}

// Called after each folder a check walks: (position from 1, candidates).
using CheckProgressSink = std::function<void(std::uint32_t done, std::uint32_t total)>;

// forced: walk every folder and wait for a details refresh (a check). With a
// cancel flag that gets set the answer is absent and the cache is untouched.
std::optional<ModScan> scan_mods(ModsState& state, std::span<const std::filesystem::path> libraries, bool forced,
                                 const std::atomic<bool>* cancel, const CheckProgressSink& progress = {});

// The installed mods (ascending) whose folders are damaged by the scan's rule
// (diagnose_mod_folder), the items being those installed_workshop_items found
// in `libraries`. Each folder is looked at as a scan does (look_at_folder),
// so the scans and this share their walks. A mod Steam is downloading is not
// judged.
std::vector<std::uint64_t> find_damaged_mods(ModsState& state, std::span<const std::filesystem::path> libraries,
                                             const InstalledItems& items);

}  // namespace tarnwick::mods
