#include "platform/folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "platform/os_error.hpp"
#include "platform/user_folders.hpp"

namespace platform {
namespace {

// Where the kernel keeps the running program's file open, even once it is
// removed from its folder.
constexpr const char* kOwnProgram = "/proc/self/exe";

}  // namespace

std::expected<FolderLock, std::string> FolderLock::open(const std::filesystem::path& folder) {
  // Close-on-exec: a game or browser started from here must not hold the
  // lock on after this process has ended.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  return FolderLock(fd);
}

FolderLock::FolderLock(FolderLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(handle_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

FolderLock::~FolderLock() {
  if (handle_ >= 0) ::close(handle_);
}

bool FolderLock::try_exclusive() {
  int r;
  do r = ::flock(handle_, LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  return r == 0;
}

std::expected<void, std::string> FolderLock::shared() {
  int r;
  do r = ::flock(handle_, LOCK_SH);
  while (r != 0 && errno == EINTR);
  if (r != 0) return std::unexpected(os_error_text(errno));
  return {};
}

std::expected<bool, std::string> FolderLock::entry_is(const std::filesystem::path& name,
                                                      const std::filesystem::path& file) const {
  struct stat wanted{}, entry{};
  if (::stat(file.c_str(), &wanted) != 0) return std::unexpected(os_error_text(errno));
  if (::fstatat(handle_, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return entry.st_dev == wanted.st_dev && entry.st_ino == wanted.st_ino;
}

std::expected<void, std::string> hold_program_folder() {
  auto program = program_path();
  if (!program) return std::unexpected(program.error());
  auto lock = FolderLock::open(program->parent_path());
  if (!lock) return std::unexpected(program->parent_path().string() + ": " + lock.error());
  if (auto held = lock->shared(); !held) return std::unexpected(program->parent_path().string() + ": " + held.error());
  // A sweep that held the folder alone before us may have removed it (or
  // just our file) while we waited: then we hold nothing worth holding.
  auto same = lock->entry_is(program->filename(), kOwnProgram);
  if (!same) return std::unexpected(same.error());
  if (!*same) return std::unexpected(program->string() + ": removed since the program started");
  static std::optional<FolderLock> kept;  // let go when the process ends
  kept = std::move(*lock);
  return {};
}

}  // namespace platform
