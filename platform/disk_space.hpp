#pragma once
// The size and free space of the file system that holds a folder, named by
// where it is mounted (the place a user would call its drive).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct DiskSpace {
  std::string mount_point;  // e.g. "/" or "/mnt/games"
  std::uint64_t total = 0;  // bytes
  std::uint64_t free = 0;   // bytes the current user may still write
};

// Nothing when the folder can't be resolved or its file system can't be asked.
std::optional<DiskSpace> disk_space(const std::filesystem::path& folder);

// The mount point that holds `real_path` (absolute, links resolved) among
// the lines of a /proc/<pid>/mountinfo text: the longest one that is the
// path or one of its parent folders. The text's octal escapes ("\040" for a
// space) are undone.
std::optional<std::string> mount_point_of(std::string_view mountinfo, std::string_view real_path);

}  // namespace platform
