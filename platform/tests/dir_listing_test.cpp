/*
 * Checks folder listings against real files, links and subfolders, and against a listing that
 * fails partway. list_dir gives entries with their details, list_dir_names the bare names. Both
 * leave out an entry that can't be read and go on, but give no list at all when the folder itself
 * can't be opened.
 */
#include "platform/dir_listing.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/fs.hpp"
#include "platform/tests/failing_dir_reads.hpp"
#include "platform/tests/scratch_dir.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The pointer leads into the caller's list and is valid only while that list lives unchanged; null
// means no such name.
const platform::DirEntry* find(const std::vector<platform::DirEntry>& list, std::string_view name) {
  auto it = std::ranges::find_if(list, [&](const auto& e) { return e.name == name; });
  return it == list.end() ? nullptr : &*it;
}

TEST(ListDir, GivesSizesTypesAndTheLastWriteTimeToTheNanosecond) {
  platform::testing::ScratchDir dir;
  ASSERT_TRUE(platform::write_file_atomic(dir.path / "a.rpt", "12345"));
  fs::create_directory(dir.path / "sub");
  ASSERT_TRUE(platform::write_file_atomic(dir.path / "sub" / "deeper.rpt", "x"));
  fs::create_symlink(dir.path / "a.rpt", dir.path / "link.rpt");
  fs::create_symlink(dir.path / "gone", dir.path / "dangling.rpt");
  // utimensat takes the access time first and the write time second. They differ, so a listing
  // that mixed them up would fail below.
  const timespec times[2] = {{1'700'000'000, 5}, {1'700'000'123, 456'789'012}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir.path / "a.rpt").c_str(), times, 0), 0);

  auto list = platform::list_dir(dir.path);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 3u) << "the dangling link can't be examined; the subfolder's file isn't listed";
  const auto* a = find(*list, "a.rpt");
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->is_dir);
  EXPECT_EQ(a->size, 5u);
  EXPECT_EQ(a->modified, platform::FileTime(1'700'000'123s + 456'789'012ns));
  // A birth time where the file system records one (just now), else the last write time.
  EXPECT_TRUE(a->created == a->modified || a->created > a->modified) << "birth time lies before the write";
  const auto* link = find(*list, "link.rpt");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->size, 5u) << "links are followed";
  const auto* sub = find(*list, "sub");
  ASSERT_TRUE(sub);
  EXPECT_TRUE(sub->is_dir);
}

TEST(ListDir, AFolderThatCannotBeOpenedGivesNothing) {
  platform::testing::ScratchDir dir;
  EXPECT_FALSE(platform::list_dir(dir.path / "missing"));
  ASSERT_TRUE(platform::write_file_atomic(dir.path / "file", "x"));
  // The path exists but is a file, which can't be opened as a folder.
  EXPECT_FALSE(platform::list_dir(dir.path / "file"));
}

TEST(ListDir, AnEntryThatCantBeReadIsPassedOverAndTheRestListed) {
  platform::testing::ScratchDir dir;
  const std::vector<std::string> names = {"a.rpt", "b.rpt", "c.rpt", "d.rpt"};
  for (const auto& n : names) ASSERT_TRUE(platform::write_file_atomic(dir.path / n, "x"));
  {
    // The scope ends the fault before the next one is armed, since all of them share one state.
    platform::testing::FailingDirRead failing(dir.path);
    auto list = platform::list_dir(dir.path);
    ASSERT_TRUE(list);
    // Shows that the listing really met the failure; without this, a short list could have another
    // cause.
    EXPECT_TRUE(failing.failed());
    // Three of the four names remain. Which one is lost depends on the order the file system
    // gives, so only the count is checked.
    EXPECT_EQ(list->size(), names.size() - 1);
  }
  {
    platform::testing::FailingDirRead failing(dir.path);
    auto listed = platform::list_dir_names(dir.path);
    ASSERT_TRUE(listed);
    EXPECT_TRUE(failing.failed());
    EXPECT_EQ(listed->size(), names.size() - 1);
  }
  // With no fault armed, all four names are back; they are sorted because a folder's reading order
  // isn't fixed.
  auto all = platform::list_dir_names(dir.path);
  ASSERT_TRUE(all);
  std::ranges::sort(*all);
  EXPECT_EQ(*all, names);
  EXPECT_FALSE(platform::list_dir_names(dir.path / "missing"));
}

}  // namespace
