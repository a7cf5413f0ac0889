/*
 * Checks on real folders how platform::visit_tree_files lists a tree and how platform::remove_tree
 * deletes one, above all where links are in the way. Tree builds the same layout for most tests:
 * files at two depths, links leading out, a dangling link and a fifo. The listing tests go through
 * files_of, which turns the visits into a sorted list. The removal tests look afterwards at what
 * is gone and at what must still stand beside it.
 */
#include "platform/file_tree.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/tests/scratch_dir.hpp"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& p, std::size_t size) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << std::string(size, 'x');
}

std::vector<std::pair<std::string, std::uint64_t>> files_of(const fs::path& root, platform::RootLinks links) {
  std::vector<std::pair<std::string, std::uint64_t>> out;
  platform::visit_tree_files(root, links, [&](const platform::TreeFile& f) { out.emplace_back(std::string(f.name), f.size); });
  // The order of the visits is not part of what is tested, so the pairs are sorted before they are
  // compared.
  std::ranges::sort(out);
  return out;
}

// A tree with a file and a folder beside links to both, and links inside.
struct Tree {
  // Declared first because root and outside are built from dir.path. It is also destroyed last,
  // after ~Tree has unlocked the folder.
  platform::testing::ScratchDir dir;
  fs::path root = dir.path / "tree";
  fs::path outside = dir.path / "outside";
  Tree() {
    write(root / "a.pbo", 3);
    write(root / "sub" / "deep" / "b.bin", 5);
    write(outside / "big.bin", 1000);
    fs::create_directory_symlink(outside, root / "to-outside");
    fs::create_symlink(outside / "big.bin", root / "sub" / "file-link");
    fs::create_symlink(dir.path / "nowhere", root / "dangling");
    ::mkfifo((root / "pipe").c_str(), 0600);
  }
  // A test may lock a folder of the tree; it opens again for the clean-up.
  ~Tree() {
    // Only one test makes "locked". With an error code, its absence is ignored instead of throwing
    // out of a destructor.
    std::error_code ec;
    fs::permissions(root / "locked", fs::perms::owner_all, ec);
  }
};

TEST(VisitTreeFiles, CountsFilesAtAnyDepthAndNeverFollowsALink) {
  Tree t;
  using Files = std::vector<std::pair<std::string, std::uint64_t>>;
  // Names come without their folders. Had either link been followed, big.bin with its 1000 bytes
  // would be listed; the fifo counts as a file of size 0.
  EXPECT_EQ(files_of(t.root, platform::RootLinks::kFollow), (Files{{"a.pbo", 3}, {"b.bin", 5}, {"pipe", 0}}));
}

TEST(VisitTreeFiles, AStartingFolderThatIsALinkIsWalkedOnlyWhenAskedTo) {
  Tree t;
  const fs::path link = t.dir.path / "root-link";
  fs::create_directory_symlink(t.root, link);
  EXPECT_EQ(files_of(link, platform::RootLinks::kFollow).size(), 3u);
  EXPECT_TRUE(files_of(link, platform::RootLinks::kRefuse).empty());
  EXPECT_TRUE(files_of(t.dir.path / "missing", platform::RootLinks::kFollow).empty());
}

TEST(VisitTreeFiles, GivesTheLastWriteInWholeSeconds) {
  platform::testing::ScratchDir dir;
  write(dir.path / "f", 1);
  // The file clock may count from another epoch than the system clock, so the Unix time is
  // converted before it is set.
  fs::last_write_time(dir.path / "f", std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1700000123))));
  std::int64_t seen = 0;
  platform::visit_tree_files(dir.path, platform::RootLinks::kFollow, [&](const platform::TreeFile& f) { seen = f.modified_s; });
  EXPECT_EQ(seen, 1700000123);
}

TEST(RemoveTree, RemovesLinksAsLinksAndLeavesWhatTheyLeadTo) {
  Tree t;
  ASSERT_TRUE(platform::remove_tree(t.root));
  EXPECT_FALSE(fs::exists(fs::symlink_status(t.root)));
  EXPECT_EQ(fs::file_size(t.outside / "big.bin"), 1000u);
}

TEST(RemoveTree, AFolderThatIsALinkLosesOnlyTheLink) {
  Tree t;
  const fs::path link = t.dir.path / "root-link";
  fs::create_directory_symlink(t.root, link);
  const fs::path dangling = t.dir.path / "dangling-link";
  fs::create_directory_symlink(t.dir.path / "nowhere", dangling);
  for (const auto& l : {link, dangling}) {
    ASSERT_TRUE(platform::remove_tree(l)) << l;
    // Plain exists() follows links and would call the dangling one gone even while it still stood;
    // symlink_status looks at the link itself.
    EXPECT_FALSE(fs::exists(fs::symlink_status(l))) << l;
  }
  EXPECT_TRUE(fs::exists(t.root / "sub" / "deep" / "b.bin"));
  EXPECT_TRUE(fs::exists(t.root / "a.pbo"));
}

TEST(RemoveTree, RefusesAPathThroughALink) {
  Tree t;
  const fs::path link = t.dir.path / "root-link";
  fs::create_directory_symlink(t.root, link);
  // The parent is reached through a link: not the real path that was checked.
  auto refused = platform::remove_tree(link / "sub");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("(os error "), std::string::npos) << refused.error();
  EXPECT_TRUE(fs::exists(t.root / "sub" / "deep" / "b.bin"));
  EXPECT_TRUE(fs::is_symlink(link));
}

TEST(RemoveTree, StopsAtWhatCantBeRemovedWithTheSystemsText) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may remove anything";
  Tree t;
  write(t.root / "locked" / "kept", 1);
  // Without write permission the folder can still be listed, but "kept" can't be unlinked from it.
  fs::permissions(t.root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  auto r = platform::remove_tree(t.root);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Permission denied (os error 13)");
  EXPECT_TRUE(fs::exists(t.root / "locked" / "kept"));
}

}  // namespace
