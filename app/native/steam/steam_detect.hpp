#pragma once
// Finding Steam, its libraries and DayZ without asking Steam. Nothing here
// fails: every problem gives nothing, false or an empty list, and the caller
// chooses what to tell the player. Each call reads afresh.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "steam/local_system.hpp"
#include "steam/steam_text.hpp"

namespace tarnwick {

struct SteamState {
  bool running = false;    // Steam's client process runs
  bool signed_in = false;  // it runs and reports a signed-in account
};
nlohmann::ordered_json to_json(const SteamState& s);

// Steam's own folder: ~/.steam/root, else ~/.steam/steam (Steam keeps both
// as links to wherever it was installed), when it leads to a folder.
std::optional<std::filesystem::path> steam_path(const LocalSystem& sys);
std::optional<std::filesystem::path> steam_path();

SteamState steam_state(const LocalSystem& sys);
SteamState steam_state();

// Library folders, first found first: each existing Steam root and then the
// libraries its libraryfolders.vdf lists, each in its canonical form, with
// repeats left out. Paths compare exactly (Linux file names are
// case-sensitive).
std::vector<std::filesystem::path> steam_libraries(const LocalSystem& sys);
std::vector<std::filesystem::path> steam_libraries();

// <library>/steamapps/common/DayZ of the first library whose DayZ_x64.exe is
// a regular file.
std::optional<std::filesystem::path> find_dayz_folder(std::span<const std::filesystem::path> libraries);

// The Windows user folder inside DayZ's Proton prefix, in the library that
// holds DayZ: <library>/steamapps/compatdata/221100/pfx/drive_c/users/steamuser.
// DayZ keeps its Documents and its logs (AppData/Local/DayZ) there. Nothing
// when DayZ is in no library; the folder itself need not exist.
std::optional<std::filesystem::path> dayz_prefix_user_folder(const LocalSystem& sys);

// The file version of DayZ_x64.exe as text (1.26.0.0 reads "1.26.0").
std::optional<std::string> game_version(const std::filesystem::path& exe);

// Workshop ids named by the real (not linked) sub-folders of `folder`, in
// the order the system lists them.
std::vector<std::uint64_t> installed_ids_in_folder(const std::filesystem::path& folder);
// The same, each id with the folder that gave it.
std::vector<std::pair<std::uint64_t, std::filesystem::path>> workshop_id_folders(
    const std::filesystem::path& folder);

// The text of a file that must be valid UTF-8, or nothing.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path);

inline constexpr std::string_view kDayzExe = "DayZ_x64.exe";
inline constexpr std::uint32_t kDayzAppId = 221100;

}  // namespace tarnwick
