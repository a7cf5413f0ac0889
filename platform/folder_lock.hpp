#pragma once
// An advisory lock on a folder between processes of this user, shared or
// exclusive. It lasts until the object goes or the process ends, however it
// ends (a killed process never leaves it held). Programs this process starts
// never get it.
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

  // Whether the folder's entry `name` (a link not followed) is the very file
  // `file` names, so that a holder can tell its folder wasn't emptied or
  // replaced before the lock was had. False when the entry is missing; an
  // error when `file` can't be looked at.
  std::expected<bool, std::string> entry_is(const std::filesystem::path& name,
                                            const std::filesystem::path& file) const;

 private:
  explicit FolderLock(int handle) : handle_(handle) {}
  int handle_ = -1;
};

// Holds the folder of the running program's file shared until this process
// ends, so that whoever removes such folders, taking the lock alone first,
// leaves this one while the program runs. Meant as a program's first step:
// until then its folder is unclaimed. An error when the folder can't be held
// or no longer holds the program's file (it was removed meanwhile); the
// program runs on either way.
std::expected<void, std::string> hold_program_folder();

}  // namespace platform
