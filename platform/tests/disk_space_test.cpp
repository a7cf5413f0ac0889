/*
 * Checks the search for the mount point that holds a path, first on fixed mount tables and then
 * through disk_space on the running system. The fixed tables make the expected answers independent
 * of the machine's own mounts.
 */
#include "platform/disk_space.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The fifth field is the mount point. "/mnt/gam" is a textual prefix of "/mnt/games" and comes
// after it, so neither plain prefix matching nor taking the last match would pass. The last line
// is malformed and must not spoil the rest.
constexpr std::string_view kMountinfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "23 22 0:21 / /proc rw,nosuid shared:2 - proc proc rw\n"
    "40 22 8:17 / /mnt/games rw,relatime shared:20 - ext4 /dev/sdb1 rw\n"
    "41 40 8:33 / /mnt/games/steam\\040library rw - ext4 /dev/sdc1 rw\n"
    "42 22 8:49 / /mnt/gam rw - ext4 /dev/sdd1 rw\n"
    "broken line\n";

TEST(MountPointOf, TheLongestMountPointThatHoldsThePath) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/home/sam/.local/share/Steam", "/"},
      {"/mnt/games", "/mnt/games"},
      {"/mnt/games/SteamLibrary", "/mnt/games"},
      {"/mnt/games/steam library/steamapps", "/mnt/games/steam library"},  // "\040" is a space
      {"/mnt/gamesx/lib", "/"},                                            // whole components only
      {"/mnt/gam/lib", "/mnt/gam"},
  };
  for (auto [path, point] : cases) EXPECT_EQ(platform::mount_point_of(kMountinfo, path), point) << path;
  EXPECT_FALSE(platform::mount_point_of("", "/x"));
}

TEST(MountPointOf, ALaterMountOverTheSamePlaceWins) {
  EXPECT_EQ(platform::mount_point_of("1 0 8:1 / /a rw - ext4 x rw\n2 0 8:2 / /a rw - xfs y rw\n", "/a/b"), "/a");
}

TEST(DiskSpace, TheTemporaryFolderLiesOnSomeMountedFileSystem) {
  auto space = platform::disk_space(std::filesystem::temp_directory_path());
  ASSERT_TRUE(space);
  EXPECT_TRUE(space->mount_point.starts_with('/'));
  EXPECT_GT(space->total, 0u);
  EXPECT_LE(space->free, space->total);
  // A path that doesn't exist gives no result.
  EXPECT_FALSE(platform::disk_space("/nonexistent/tarnwick"));
}

}  // namespace
