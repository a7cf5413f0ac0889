#include "platform/dir_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <limits>

namespace platform {
namespace {

FileTime to_file_time(const struct statx_timestamp& t) {
  // Far beyond what the clock can hold: the nearest representable instant.
  constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;
  const std::int64_t s = t.tv_sec > kMaxSeconds ? kMaxSeconds : (t.tv_sec < -kMaxSeconds ? -kMaxSeconds : t.tv_sec);
  return FileTime(std::chrono::seconds(s) + std::chrono::nanoseconds(t.tv_nsec));
}

struct Dir {
  DIR* d = nullptr;
  ~Dir() {
    if (d) ::closedir(d);
  }
};

}  // namespace

std::optional<std::vector<DirEntry>> list_dir(const std::filesystem::path& folder) {
  Dir dir;
  dir.d = ::opendir(folder.c_str());
  if (!dir.d) return std::nullopt;
  const int fd = ::dirfd(dir.d);
  std::vector<DirEntry> out;
  while (const dirent* e = ::readdir(dir.d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct statx st {};
    if (::statx(fd, e->d_name, AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &st) != 0)
      continue;
    DirEntry entry;
    entry.name = e->d_name;
    entry.is_dir = S_ISDIR(st.stx_mode);
    entry.size = st.stx_size;
    entry.modified = to_file_time(st.stx_mtime);
    // Not every file system records a birth time (and tmpfs only lately).
    entry.created = (st.stx_mask & STATX_BTIME) ? to_file_time(st.stx_btime) : entry.modified;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace platform
