#include "platform/disk_space.hpp"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace platform {
namespace {

constexpr std::size_t kMountinfoLimit = 4 * 1024 * 1024;

std::optional<std::string> read_mountinfo() {
  const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || out.size() + static_cast<std::size_t>(n) > kMountinfoLimit) {
      ::close(fd);
      return n == 0 ? std::optional<std::string>(std::move(out)) : std::nullopt;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::optional<DiskSpace> disk_space(const std::filesystem::path& folder) {
  std::error_code ec;
  const auto real = std::filesystem::canonical(folder, ec);
  if (ec) return std::nullopt;
  struct statvfs st {};
  if (::statvfs(real.c_str(), &st) != 0) return std::nullopt;
  const auto info = read_mountinfo();
  if (!info) return std::nullopt;
  auto point = mount_point_of(*info, real.native());
  if (!point) return std::nullopt;
  const std::uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
  return DiskSpace{std::move(*point), static_cast<std::uint64_t>(st.f_blocks) * unit,
                   static_cast<std::uint64_t>(st.f_bavail) * unit};
}

}  // namespace platform
