#pragma once
// A folder whose listing fails partway, as a damaged file system or a
// network share can make it: for tests of readers that must go on past an
// entry they can't read. Works on every listing in the test program,
// std::filesystem's included, by standing in for the C library's readdir.
#include <filesystem>

namespace platform::testing {

// While it lives, reading the entries of `folder` fails once (EIO) in place
// of the first entry other than "." and "..": that entry is never seen, the
// ones after it are. One at a time.
class FailingDirRead {
 public:
  explicit FailingDirRead(const std::filesystem::path& folder);
  ~FailingDirRead();
  FailingDirRead(const FailingDirRead&) = delete;
  FailingDirRead& operator=(const FailingDirRead&) = delete;

  // Whether the failure has happened.
  bool failed() const;
};

}  // namespace platform::testing
