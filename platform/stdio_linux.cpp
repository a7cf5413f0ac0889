/*
 * Moves raw bytes over the standard descriptors with direct system calls, repeating a call that a
 * signal interrupted. The two writers share one loop but each has its own mutex, so standard
 * output and standard error don't wait for each other.
 */
#include "platform/stdio.hpp"

#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace platform {
namespace {

bool write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take only part: after 3 of 10 bytes, the next pass sends the other 7.
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::ptrdiff_t read_stdin(std::span<char> buffer) {
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? -1 : n;
  }
}

bool write_stdout(std::string_view bytes) {
  static std::mutex lock;
  std::lock_guard guard(lock);
  return write_all(STDOUT_FILENO, bytes);
}

bool write_stderr(std::string_view bytes) {
  static std::mutex lock;
  std::lock_guard guard(lock);
  return write_all(STDERR_FILENO, bytes);
}

}  // namespace platform
