#pragma once
// Installing a verified release on Linux. The payload is a tar archive of the
// program folder: regular files at its top, "tarnwick", "tarnwick-steam" and
// the Steamworks library among them.
//
// The program folder switches from one release to the next in one step. Each
// release lives whole in a folder of its own inside ".tarnwick-releases" in
// the program folder, beside the link "current" to the release in use; the
// program files at the top of the program folder are links through
// "current". A new release is unpacked into a fresh folder there, flushed to
// the disk, and then a new "current" is renamed over the old one. A process
// killed at any moment leaves the old release or the new one in use, whole;
// the next start sweeps the rest (`tidy_program_folder`). The running
// program finds its helper beside its own real file, so it never mixes two
// releases either.
//
// Two kinds of lock keep the sweep off what is in use. Every program and
// helper holds the release folder it runs from shared, from its first step
// to its end (`platform::hold_program_folder`); the sweep removes a release
// folder only while it holds it alone, so a release some process still runs
// from stays for a later start, however that process was started. The
// releases folder's own lock is the other: a sweep holds it alone and an
// install shared, each only while it works, so two starts never sweep at once
// and no sweep takes an install's half-made folder.
//
// A program folder of plain files (as first unpacked by hand) takes that form
// on its first update: its program files are linked into a release folder of
// their own first, and each is replaced by a link that leads to the same file,
// so even then every moment shows one release.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vestrel_steam/program_files.hpp"

namespace tarnwick::update {

inline constexpr std::string_view kMainProgram = "tarnwick";
inline constexpr std::string_view kHelperProgram = "tarnwick-steam";
// The helper loads Valve's library from beside its own real file, which after
// an update is in the release folder: a release without it loses Steam.
inline constexpr std::string_view kSteamworksLibraryFile = vestrel_steam::kSteamworksLibrary;
inline constexpr std::string_view kReleasesFolder = ".tarnwick-releases";
inline constexpr std::string_view kCurrentLink = "current";
inline constexpr std::string_view kReleasePrefix = "release-";
// Earlier versions unpacked into folders with this prefix inside the program
// folder and could leave one behind when killed; the sweep takes them away.
inline constexpr std::string_view kOldUnpackPrefix = ".tarnwick-update-";

// Unpacks the archive into `folder` (which exists and is empty) and answers
// the names of the files, in archive order. Only regular files at the top
// of the archive are accepted (a leading "./" is allowed, as is the entry
// "./" itself), each once, and both program files and the Steamworks library
// must be there: absolute
// names, ".." and links are refused, and libarchive's secure extraction
// refuses ".." and writing through a link as well.
std::expected<std::vector<std::string>, std::string> unpack_release(std::string_view archive,
                                                                    const std::filesystem::path& folder);

// Reads the archive through as `unpack_release` would, writing nothing: what
// it refuses, this refuses with the same text.
std::expected<void, std::string> check_release(std::string_view archive);

// Called with a short name of each change on disk before it is made, so that
// a test can stop the install at any of them.
using InstallStep = std::function<void(std::string_view step)>;

// Unpacks the archive into a release folder of `program_folder` and makes it
// the one in use. Answers the path of the main program to start. On an error
// the release in use is still the old one, whole, and the new release's
// folder is gone.
std::expected<std::filesystem::path, std::string> install_release(std::string_view archive,
                                                                  const std::filesystem::path& program_folder,
                                                                  const InstallStep& step = {});

// The program folder of the running program, given its real path: the folder
// that holds ".tarnwick-releases" when the program lives in a release folder,
// else the program's own folder.
std::filesystem::path program_folder_of(const std::filesystem::path& program);

// The path the program is best started by: "tarnwick" at the top of the
// program folder when that leads to `program` (which stays the same across
// updates), else `program` itself.
std::filesystem::path launch_path_of(const std::filesystem::path& program);

// Sweeps what an interrupted or finished install left in `program_folder`:
// release folders that are not in use and that no running program holds
// (nor `running_from`, the folder of the running program), half-made links,
// unpacking folders of earlier versions; and brings the links at the top in
// line with the release in use. While another start sweeps or an install is
// under way nothing is swept. Never fails: what can't be removed, or is held,
// stays for a later start.
void tidy_program_folder(const std::filesystem::path& program_folder, const std::filesystem::path& running_from);

}  // namespace tarnwick::update
