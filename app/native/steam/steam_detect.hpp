#pragma once
// Finding Steam, its libraries and DayZ without asking Steam. Nothing here
// fails: every problem gives nothing, false or an empty list, and the caller
// chooses what to tell the player. Each call reads afresh.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "steam/local_system.hpp"
#include "steam/steam_kind.hpp"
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

// The Flatpak Steam's data folder: ~/.var/app/com.valvesoftware.Steam.
std::filesystem::path flatpak_steam_data(const std::filesystem::path& home);

// Whether Flatpak has the Flathub Steam installed, for this user
// (~/.local/share/flatpak) or for the system (sys.flatpak_system_installation),
// started or not.
bool flatpak_steam_installed(const LocalSystem& sys);

// Which Steams are installed. Steam makes its own folder only on its first
// start, so a Steam counts that has its folder (~/.steam/root, ~/.steam/steam
// or ~/.local/share/Steam for the native one, .local/share/Steam in its data
// folder for the Flatpak one) and one that has yet to start: the native one
// by its steam command on PATH, which its package installs, the Flatpak one
// by flatpak_steam_installed.
SteamPair installed_steams(const LocalSystem& sys);

// That Steam's own folder, when it has one: steam_path, else
// ~/.local/share/Steam, for the native one; .local/share/Steam in its data
// folder for the Flatpak one.
std::optional<std::filesystem::path> steam_root(const LocalSystem& sys, SteamKind steam);

// Steam's state, from the Steam that holds DayZ (dayz_steam; when DayZ is in
// no library: the native Steam while it runs, else the Flatpak one). The
// native one runs when ~/.steam/registry.vdf names the pid of a live process
// called steam. The Flatpak one writes the same file below its data folder,
// but with a pid of its sandbox's own: it runs when that file names a pid at
// all and the host shows a process called steam of this user that isn't the
// native Steam's. Signed in: it runs and the file's ActiveUser is not 0.
SteamState steam_state(const LocalSystem& sys);
SteamState steam_state();
// The same for a caller that has already found the Steam holding DayZ, so
// the libraries are not read again.
SteamState steam_state(const LocalSystem& sys, std::optional<SteamKind> dayz_holder);

// Whether each Steam's client runs, by the rules of steam_state. Reads the
// process list once.
SteamPair running_steams(const LocalSystem& sys);

// A library folder and every Steam that lists it, the first lister first.
struct SteamLibrary {
  std::filesystem::path path;
  std::vector<SteamKind> steams;
  bool listed_by(SteamKind steam) const;
  bool operator==(const SteamLibrary&) const = default;
};

// Library folders, first found first: each existing Steam root and then the
// libraries its libraryfolders.vdf lists, each in its canonical form and
// each once: a folder a second Steam lists too keeps its place and gains
// that Steam. The native roots come before the Flatpak Steam's, whose list
// names folders as its sandbox sees them (flatpak_host_path). Paths compare
// exactly (Linux file names are case-sensitive).
std::vector<SteamLibrary> steam_library_list(const LocalSystem& sys);
// The folders alone, in the same order.
std::vector<std::filesystem::path> library_paths(std::span<const SteamLibrary> libraries);
std::vector<std::filesystem::path> steam_libraries(const LocalSystem& sys);
std::vector<std::filesystem::path> steam_libraries();

// A folder the Flatpak Steam names, as this side sees it: below the home
// (the sandbox's home is the data folder) it is that folder's entry when
// there is one, since a folder the player granted the sandbox keeps its host
// path; everything else keeps its path.
std::filesystem::path flatpak_host_path(const std::filesystem::path& seen_inside, const std::filesystem::path& home);

// <library>/steamapps/common/DayZ of the first library whose DayZ_x64.exe is
// a regular file.
std::optional<std::filesystem::path> find_dayz_folder(std::span<const std::filesystem::path> libraries);

// Which Steam holds DayZ in a library both Steams list: the one whose client
// runs, the native one when both do. When neither does, the one whose
// command (steam_program) is at hand, the native one first, so that Play and
// Start Steam call a Steam they can reach; the native one when neither is.
SteamKind shared_library_holder(SteamPair running, SteamPair commands);
// The same for the machine; its process list and PATH read once.
SteamKind shared_library_holder(const LocalSystem& sys);

// The folders one Steam lists, in list order.
std::vector<std::filesystem::path> libraries_of(std::span<const SteamLibrary> libraries, SteamKind steam);
// The folders whose mods count for DayZ: those of the Steam that holds it
// (libraries_of), every folder when DayZ is in none.
std::vector<std::filesystem::path> dayz_libraries(std::span<const SteamLibrary> libraries,
                                                  std::optional<SteamKind> dayz_holder);

// The Steam that holds DayZ, and whether the other one lists DayZ's library
// as well (so that it would hold DayZ too, were it the one running).
struct DayzSteam {
  SteamKind steam = SteamKind::kNative;
  bool shared_library = false;
  bool operator==(const DayzSteam&) const = default;
};

// DayZ, the Steam that holds it and that Steam's libraries, which alone serve
// a join: a copy in the other Steam's library is one the holder doesn't keep
// up to date, and inside the Flatpak sandbox a native library's path names
// another folder.
struct DayzInstall {
  DayzSteam holder;
  std::filesystem::path folder;
  std::vector<std::filesystem::path> libraries;  // libraries_of that Steam
  bool operator==(const DayzInstall&) const = default;
};
// DayZ in the first library that has it. `shared_holder` (shared_library_holder)
// is asked only when both Steams list that library.
std::optional<DayzInstall> find_dayz(std::span<const SteamLibrary> libraries,
                                     const std::function<SteamKind()>& shared_holder);
// The machine's libraries, its process list and PATH read only when so asked.
std::optional<DayzInstall> find_dayz(const LocalSystem& sys);

// Nothing when DayZ is in no library.
std::optional<DayzSteam> dayz_steam(const LocalSystem& sys);
// The Steam alone.
std::optional<SteamKind> steam_of(const std::optional<DayzSteam>& dayz);

// The Steam the helper talks to: Valve's library, loaded by a program
// outside any sandbox, finds only a native client. What a removal and the
// freeing of space touch lies in this Steam's libraries alone; a download
// judges what is installed by the libraries of the Steam that holds DayZ, or
// by every library when DayZ is in none.
inline constexpr SteamKind kHelperSteam = SteamKind::kNative;

// Whether the Steam helper, a program outside any sandbox, can do a Steam
// job for the Steam that holds DayZ: Valve's library finds only a Steam
// client outside the Flatpak sandbox, so not for the Flatpak Steam, whatever
// else runs (a native Steam running beside it would fetch into libraries the
// Flatpak Steam's DayZ doesn't see).
bool helper_reaches(const std::optional<DayzSteam>& dayz);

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
