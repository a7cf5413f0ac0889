/*
 * Resolves the folder to a real path, asks its file system for block counts and finds its mount
 * point in the process's mount table; a failure at any step gives nothing.
 */
#include "platform/disk_space.hpp"

#include <sys/statvfs.h>

#include <system_error>

#include "platform/fs.hpp"

namespace platform {
namespace {

constexpr std::size_t kMountinfoLimit = 4 * 1024 * 1024;

}  // namespace

std::optional<DiskSpace> disk_space(const std::filesystem::path& folder) {
  std::error_code ec;
  const auto real = std::filesystem::canonical(folder, ec);
  if (ec) return std::nullopt;
  struct statvfs st {};
  if (::statvfs(real.c_str(), &st) != 0) return std::nullopt;
  const auto info = read_file("/proc/self/mountinfo", kMountinfoLimit);
  if (!info) return std::nullopt;
  auto point = mount_point_of(*info, real.native());
  if (!point) return std::nullopt;
  // Block counts are in units of f_frsize, with f_bsize used when that is zero: 1000 blocks of
  // 4096 give 4096000 bytes.
  const std::uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
  return DiskSpace{std::move(*point), static_cast<std::uint64_t>(st.f_blocks) * unit,
                   static_cast<std::uint64_t>(st.f_bavail) * unit};
}

}  // namespace platform
