/*
 * Checks that create_file_exclusive writes a file only where nothing has the name yet. An occupied
 * name is a successful result with its own outcome, while an error means the system refused. Each
 * test works in its own scratch folder, removed at the end.
 */
#include "platform/create_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "platform/fs.hpp"

namespace fs = std::filesystem;

namespace {

struct Scratch {
  // The random number keeps test runs at the same time out of each other's folders.
  fs::path path = fs::temp_directory_path() / ("tarnwick-create-" + std::to_string(std::random_device{}()));
  Scratch() { fs::create_directories(path); }
  ~Scratch() { fs::remove_all(path); }
  // Counts whatever lies directly in the folder, so a leftover temporary file would show.
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(path), fs::directory_iterator()));
  }
};

TEST(CreateFileExclusive, CreatesOnceAndNeverReplaces) {
  Scratch dir;
  const auto target = dir.path / "DayZ.cfg.before-tarnwick";
  auto first = platform::create_file_exclusive(target, "original");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, platform::CreateOutcome::kCreated);
  auto second = platform::create_file_exclusive(target, "changed");
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, platform::CreateOutcome::kAlreadyThere);
  EXPECT_EQ(platform::read_file(target), "original");
  EXPECT_EQ(dir.entries(), 1u);  // no temporary file left behind
}

TEST(CreateFileExclusive, AnythingAlreadyThereCounts) {
  Scratch dir;
  // A folder holds the name here, and it must still be a folder afterwards.
  fs::create_directory(dir.path / "taken");
  auto r = platform::create_file_exclusive(dir.path / "taken", "x");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, platform::CreateOutcome::kAlreadyThere);
  EXPECT_TRUE(fs::is_directory(dir.path / "taken"));
}

TEST(CreateFileExclusive, MissingFolderGivesTheSystemText) {
  Scratch dir;
  auto r = platform::create_file_exclusive(dir.path / "none" / "f", "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No such file or directory");
}

}  // namespace
