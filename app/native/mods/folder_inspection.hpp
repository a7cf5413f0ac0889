#pragma once
// What the mods scan asks of one mod's folder and of Steam's staging area:
// how much is on disk, whether Steam is busy writing it, what the mod calls
// itself and what is wrong with its folder, and the drive the mods are on.
// Plain synchronous functions that never fail: what can't be read counts as
// absent or zero.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mods/installed_items.hpp"

namespace tarnwick::mods {

// The totals of one folder tree. Links are neither counted nor followed.
struct FolderWalk {
  std::uint64_t bytes = 0;
  std::uint64_t newest = 0;  // latest last write of a file, seconds since 1970; 0 without files
  std::uint32_t files = 0;
  std::uint32_t pbos = 0;        // files whose name ends in ".pbo", any ASCII case
  std::uint32_t empty_pbos = 0;  // of those, the ones of size 0
  bool operator==(const FolderWalk&) const = default;
};

// What Steam's staging area holds for one item; exists only when some
// staging entry does.
struct DownloadActivity {
  std::uint64_t bytes = 0;
  bool active = false;  // something there was written less than 15 s before the scan
  bool operator==(const DownloadActivity&) const = default;
};

// The file system that holds the mods: its mount point stands for the drive.
struct DriveSpace {
  std::string name;
  std::uint64_t total = 0;
  std::uint64_t free = 0;  // bytes the current user may still write
};
nlohmann::ordered_json to_json(const DriveSpace& d);  // {name, total, free}

inline constexpr std::uint64_t kActiveSeconds = 15;
inline constexpr std::size_t kNameFileBytes = 16384;
inline constexpr std::size_t kMaxNameChars = 200;

inline constexpr std::string_view kFolderEmpty = "Steam lists this mod, but its folder is empty.";
inline constexpr std::string_view kNoPbos = "No game files (PBOs) in its folder.";
inline constexpr std::string_view kOneEmptyPbo = "1 game file is empty.";

// The starting folder is listed even when it is a link; nothing below it
// that is a link is counted or entered. A missing folder gives zeros.
FolderWalk walk_mod_folder(const std::filesystem::path& folder);

// downloads/221100/<id> and temp/221100/<id> (their bytes and newest write)
// and downloads/state_221100_221100_<id>.patch (its write time). `now` in
// seconds since 1970.
std::optional<DownloadActivity> download_activity(const WorkshopLibrary& library, std::uint64_t id, std::uint64_t now);

// The name line of meta.cpp, else of mod.cpp; at most 200 characters.
std::optional<std::string> read_mod_name(const std::filesystem::path& folder);
std::optional<std::string> parse_mod_name(std::string_view text);

// The first problem of the folder, if any; `expected` 0 means no expected size.
std::optional<std::string> diagnose_mod_folder(bool exists, const FolderWalk& walk, std::uint64_t expected);

// "1.5 GB", "350 MB", "12 KB" (decimal units).
std::string size_text(std::uint64_t bytes);

std::optional<DriveSpace> drive_space(const std::filesystem::path& path);

}  // namespace tarnwick::mods
