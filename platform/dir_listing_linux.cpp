#include "platform/dir_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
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

constexpr int kMaxFailedReadsInARow = 16;

struct Dir {
  DIR* d = nullptr;
  ~Dir() {
    if (d) ::closedir(d);
  }
};

// Every name but "." and "..". A damaged entry fails the read that reaches
// it, and the next read goes on past it; a folder that keeps failing gives
// up after kMaxFailedReadsInARow.
template <typename Visit>
void for_each_entry(DIR* dir, Visit visit) {
  for (int failed = 0; failed < kMaxFailedReadsInARow;) {
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (!e) {
      if (errno == 0) return;
      ++failed;
      continue;
    }
    failed = 0;
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) visit(e->d_name);
  }
}

}  // namespace

std::optional<std::vector<DirEntry>> list_dir(const std::filesystem::path& folder) {
  Dir dir;
  dir.d = ::opendir(folder.c_str());
  if (!dir.d) return std::nullopt;
  const int fd = ::dirfd(dir.d);
  std::vector<DirEntry> out;
  for_each_entry(dir.d, [&](const char* name) {
    struct statx st {};
    if (::statx(fd, name, AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &st) != 0)
      return;
    DirEntry entry;
    entry.name = name;
    entry.is_dir = S_ISDIR(st.stx_mode);
    entry.size = st.stx_size;
    entry.modified = to_file_time(st.stx_mtime);
    // Not every file system records a birth time (and tmpfs only lately).
    entry.created = (st.stx_mask & STATX_BTIME) ? to_file_time(st.stx_btime) : entry.modified;
    out.push_back(std::move(entry));
  });
  return out;
}

std::optional<std::vector<std::string>> list_dir_names(const std::filesystem::path& folder) {
  Dir dir;
  dir.d = ::opendir(folder.c_str());
  if (!dir.d) return std::nullopt;
  std::vector<std::string> out;
  for_each_entry(dir.d, [&](const char* name) { out.emplace_back(name); });
  return out;
}

}  // namespace platform
