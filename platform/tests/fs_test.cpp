#include "platform/fs.hpp"
#include "platform/text.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / fs::path("tarnwick-fs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

TEST(WriteFileAtomic, ReplacesContentAndLeavesNoTemporaryFiles) {
  TempDir dir;
  auto target = dir.path / "a.json";
  ASSERT_TRUE(platform::write_file_atomic(target, "old"));
  ASSERT_TRUE(platform::write_file_atomic(target, "new", platform::Durability::kRenameOnly));
  EXPECT_EQ(platform::read_file(target), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(WriteFileAtomic, MissingFolderIsAnErrorAndTouchesNothing) {
  TempDir dir;
  auto r = platform::write_file_atomic(dir.path / "no" / "a.json", "x");
  EXPECT_FALSE(r);
  EXPECT_FALSE(fs::exists(dir.path / "no"));
}

TEST(ReadFile, LimitAndMissing) {
  TempDir dir;
  ASSERT_TRUE(platform::write_file_atomic(dir.path / "f", "12345"));
  EXPECT_EQ(platform::read_file(dir.path / "f", 5), "12345");
  EXPECT_EQ(platform::read_file(dir.path / "f", 4), std::nullopt);
  EXPECT_EQ(platform::read_file(dir.path / "missing"), std::nullopt);
  EXPECT_EQ(platform::read_file(dir.path), std::nullopt);
}

}  // namespace

namespace {

TEST(ReadFileHead, AtMostTheGivenBytesOfARegularFileOnly) {
  TempDir dir;
  ASSERT_TRUE(platform::write_file_atomic(dir.path / "f", "0123456789"));
  EXPECT_EQ(platform::read_file_head(dir.path / "f", 4), "0123");
  EXPECT_EQ(platform::read_file_head(dir.path / "f", 100), "0123456789");
  EXPECT_FALSE(platform::read_file_head(dir.path, 4));
  EXPECT_FALSE(platform::read_file_head(dir.path / "missing", 4));
  // A fifo in a file's place is refused at once instead of waiting for a writer.
  ASSERT_EQ(::mkfifo((dir.path / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(platform::read_file_head(dir.path / "pipe", 4));
}

}  // namespace
