#pragma once
// An advisory lock on a folder between processes of this user, shared or
// exclusive. It lasts until the object goes or the process ends, however it
// ends (a killed process never leaves it held).
#include <expected>
#include <filesystem>
#include <string>

namespace platform {

class FolderLock {
 public:
  // Opens the folder for locking; nothing is held yet.
  static std::expected<FolderLock, std::string> open(const std::filesystem::path& folder);

  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

  // Takes the lock alone, without waiting; false while anyone else (another
  // process, or another FolderLock of the same folder) holds it either way.
  bool try_exclusive();
  // Takes the lock shared with other shared holders, waiting while someone
  // holds it alone. A held exclusive lock becomes shared.
  std::expected<void, std::string> shared();

 private:
  explicit FolderLock(int handle) : handle_(handle) {}
  int handle_ = -1;
};

}  // namespace platform
