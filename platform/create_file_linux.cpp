/*
 * Writes the bytes to a temporary file beside the target, then hard-links it to the target's name,
 * because link() refuses an existing name where a rename would replace it. The temporary name goes
 * away whether or not the link succeeded. Where links aren't possible, the target itself is
 * created with O_EXCL and written directly.
 */
#include "platform/create_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace platform {
namespace {

std::string errno_text(int err) { return std::strerror(err); }

// 0 on success, else errno.
int write_all_and_close(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  int err = 0;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    // A write may take only part: 4 of 10 bytes leaves 6 for the next round.
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // Flushed before the caller links the file, and closed even after a failure; the first error is
  // the one returned.
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

}  // namespace

std::expected<CreateOutcome, std::string> create_file_exclusive(
    const std::filesystem::path& target, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  auto tmp = target;
  // The process id separates processes, the counter calls within one.
  tmp += fmt::format(".tmp-{}-{}", ::getpid(), counter.fetch_add(1));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(errno_text(errno));
  if (int err = write_all_and_close(fd, bytes); err != 0) {
    ::unlink(tmp.c_str());
    return std::unexpected(errno_text(err));
  }
  int rc = ::link(tmp.c_str(), target.c_str());
  // Saved now, since unlink() may overwrite errno.
  int err = rc == 0 ? 0 : errno;
  ::unlink(tmp.c_str());
  if (rc == 0) return CreateOutcome::kCreated;
  if (err == EEXIST) return CreateOutcome::kAlreadyThere;
  if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS && err != EMLINK)
    return std::unexpected(errno_text(err));

  // File systems without hard links: exclusive creation still keeps an
  // existing file safe, at the price of a partial file after a crash.
  fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return CreateOutcome::kAlreadyThere;
    return std::unexpected(errno_text(errno));
  }
  if (int werr = write_all_and_close(fd, bytes); werr != 0) {
    ::unlink(target.c_str());
    return std::unexpected(errno_text(werr));
  }
  return CreateOutcome::kCreated;
}

}  // namespace platform
