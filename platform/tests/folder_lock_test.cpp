#include "platform/folder_lock.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/tests/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const char* text) { std::ofstream(p) << text; }

// What a program holding its folder asks once it has the lock: is its own
// file still the one in the folder? Only the very same file counts, not one
// of the same name and content put there since, nor a link to it.
TEST(FolderLock, EntryIsTheVeryFileNotANamesakeNorALink) {
  platform::testing::ScratchDir dir;
  const fs::path folder = dir.path / "release";
  fs::create_directories(folder);
  write(folder / "program", "x");
  write(dir.path / "copy", "x");
  fs::create_hard_link(folder / "program", dir.path / "hard-link");
  fs::create_symlink(folder / "program", folder / "link");
  auto lock = platform::FolderLock::open(folder);
  ASSERT_TRUE(lock) << lock.error();

  const struct {
    const char* what;
    const char* name;
    fs::path file;
    bool want;
  } cases[] = {
      {"the file itself", "program", folder / "program", true},
      {"the file reached by another name", "program", dir.path / "hard-link", true},
      {"a file of the same content elsewhere", "program", dir.path / "copy", false},
      {"a link to the file is not followed", "link", folder / "program", false},
      {"no such entry", "gone", folder / "program", false},
  };
  for (const auto& c : cases) EXPECT_EQ(lock->entry_is(c.name, c.file), c.want) << c.what;

  // The entry replaced by a namesake after the lock was opened.
  fs::remove(folder / "program");
  write(folder / "program", "x");
  EXPECT_EQ(lock->entry_is("program", dir.path / "hard-link"), false);

  EXPECT_FALSE(lock->entry_is("program", dir.path / "missing").has_value());
}

}  // namespace
