#pragma once
// One folder's entries with what the directory listing tells about each:
// name, size, creation and last-write times. Readers that choose files by
// their times (DayZ's logs) take a listing, so tests can hand them any times.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// An instant as file systems record it, nanoseconds since 1970 (before 1970
// is negative).
using FileTime = std::chrono::sys_time<std::chrono::nanoseconds>;

struct DirEntry {
  std::string name;  // the name as the system gives it (bytes, no folder)
  bool is_dir = false;
  std::uint64_t size = 0;
  FileTime created{};   // when the file was made; its last write time where the file system keeps no such time
  FileTime modified{};  // its last write time
};

// The entries of `folder` (not of its subfolders), in the order the system
// lists them, following links; an entry that can't be read or examined is
// left out, and the listing goes on after it. Nothing when the folder can't
// be opened.
std::optional<std::vector<DirEntry>> list_dir(const std::filesystem::path& folder);

// The names in `folder` (without "." and ".."), in the order the system lists
// them, nothing followed or examined. A read that fails partway passes over
// what it couldn't read and goes on; only a run of failures ends the listing
// early. Nothing when the folder can't be opened.
std::optional<std::vector<std::string>> list_dir_names(const std::filesystem::path& folder);

}  // namespace platform
