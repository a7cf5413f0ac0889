/*
 * Replaces readdir for the test program and makes it fail once for one chosen folder.
 * FailingDirRead records the folder's identity in the shared armed state, which the replacement
 * consults on each call; other folders get the real result.
 */
#include "platform/tests/failing_dir_reads.hpp"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

struct Armed {
  std::atomic<bool> on{false};
  std::atomic<bool> failed{false};
  dev_t dev = 0;
  ino_t ino = 0;
};
Armed armed;

using ReaddirFn = dirent* (*)(DIR*);

ReaddirFn real_readdir() {
  // RTLD_NEXT finds the next definition after this one; calling readdir by name would come back
  // here.
  static const auto fn = reinterpret_cast<ReaddirFn>(::dlsym(RTLD_NEXT, "readdir"));
  return fn;
}

bool is_armed_folder(DIR* dir) {
  // Device and inode identify the folder however its path was written.
  struct stat st {};
  return ::fstat(::dirfd(dir), &st) == 0 && st.st_dev == armed.dev && st.st_ino == armed.ino;
}

}  // namespace

// Stands in for the C library's readdir in the whole test program.
extern "C" dirent* readdir(DIR* dir) {
  dirent* entry = real_readdir()(dir);
  if (entry == nullptr || !armed.on || armed.failed || !is_armed_folder(dir)) return entry;
  if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) return entry;
  // The real entry has already been read, so it is lost and the next call goes on after it.
  armed.failed = true;
  errno = EIO;
  return nullptr;
}

namespace platform::testing {

FailingDirRead::FailingDirRead(const std::filesystem::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) throw std::runtime_error("FailingDirRead: no folder " + folder.string());
  armed.dev = st.st_dev;
  armed.ino = st.st_ino;
  armed.failed = false;
  // Set last, once the folder's identity is in place.
  armed.on = true;
}

FailingDirRead::~FailingDirRead() { armed.on = false; }

bool FailingDirRead::failed() const { return armed.failed; }

}  // namespace platform::testing
