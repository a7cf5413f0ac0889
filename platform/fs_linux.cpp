/*
 * Carries out the file calls of an atomic write with plain system calls, and reads files whole, in
 * pieces or from the head. The three readers share one pattern: open, check on the open descriptor
 * that it is a regular file, then loop over read until it returns zero or enough has come. Reads
 * and writes interrupted by a signal are tried again. Readers close their descriptor through Fd,
 * while a handle from create_new belongs to the caller until close.
 */
#include "platform/fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace platform {
namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

class SystemFiles final : public FileCalls {
 public:
  std::expected<Handle, std::error_code> create_new(const std::filesystem::path& path) override {
    // O_EXCL makes the call fail when the name exists, even as a link, so no other file is opened
    // or cut short.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(last_error());
    return Handle{fd};
  }
  std::error_code write_all(Handle file, std::string_view bytes) override {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      // write may take less than asked: of 10 bytes it may accept 4, and the next round starts at
      // the fifth with 6 left.
      ssize_t n = ::write(static_cast<int>(file), p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        return last_error();
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    return {};
  }
  std::error_code flush(Handle file) override {
    return ::fsync(static_cast<int>(file)) == 0 ? std::error_code{} : last_error();
  }
  std::error_code close(Handle file) override {
    // Not tried again on EINTR: Linux has released the descriptor by then, and its number may
    // already belong to another thread's file.
    return ::close(static_cast<int>(file)) == 0 ? std::error_code{} : last_error();
  }
  std::error_code replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code{} : last_error();
  }
  std::error_code remove(const std::filesystem::path& path) override {
    return ::unlink(path.c_str()) == 0 ? std::error_code{} : last_error();
  }

 private:
  // Reads errno, so it has to run right after the failed call, before another one can change it.
  static std::error_code last_error() { return {errno, std::system_category()}; }
};

}  // namespace

FileCalls& system_files() {
  static SystemFiles files;
  return files;
}

std::optional<std::string> read_file(const std::filesystem::path& path, std::uint64_t limit) {
  Fd f;
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // Turns a file known to be too large away before reading. The size is just a first hint: files
  // under /proc report zero yet have content.
  if (static_cast<std::uint64_t>(st.st_size) > limit) return std::nullopt;
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    // Checked again on what really arrives, as the file may grow meanwhile: with a limit of 10, 8
    // bytes held and 3 more read give nothing, not a cut text.
    if (out.size() + static_cast<std::size_t>(n) > limit) return std::nullopt;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

bool read_file_pieces(const std::filesystem::path& path, std::size_t piece_size,
                      const std::function<void(std::string_view piece)>& take) {
  Fd f;
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd < 0) return false;
  struct stat st {};
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // At least one byte, because a read into an empty buffer returns zero and would pass for the end
  // of the file.
  std::string buf(std::max<std::size_t>(piece_size, 1), '\0');
  for (;;) {
    ssize_t n = ::read(f.fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    // The piece points into the buffer the next read overwrites, so `take` must copy what it wants
    // to keep.
    take(std::string_view(buf.data(), static_cast<std::size_t>(n)));
  }
}

std::optional<std::string> read_file_head(const std::filesystem::path& path, std::size_t max_bytes) {
  Fd f;
  // O_NONBLOCK keeps the open from waiting for a fifo's writer; O_NOCTTY keeps a terminal from
  // becoming the process's controlling one.
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (f.fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // Sized by the smaller of the two, so a huge `max_bytes` costs no memory for a short file. A
  // file that reports size zero gives empty text.
  std::string out(std::min<std::uint64_t>(max_bytes, static_cast<std::uint64_t>(st.st_size)), '\0');
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::read(f.fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // If the file shrank after fstat, the unfilled zero bytes are cut off: 100 expected and 60 read
  // leave 60.
  out.resize(got);
  return out;
}

}  // namespace platform
