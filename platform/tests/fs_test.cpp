#include "platform/fs.hpp"
#include "platform/text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

TEST(ReadFilePieces, HandsOverTheWholeFileInPiecesOfTheGivenSize) {
  TempDir dir;
  ASSERT_TRUE(platform::write_file_atomic(dir.path / "f", "1234567"));
  std::vector<std::string> pieces;
  EXPECT_TRUE(platform::read_file_pieces(dir.path / "f", 3, [&](std::string_view p) { pieces.emplace_back(p); }));
  EXPECT_EQ(pieces, (std::vector<std::string>{"123", "456", "7"}));
  ASSERT_TRUE(platform::write_file_atomic(dir.path / "empty", ""));
  pieces.clear();
  EXPECT_TRUE(platform::read_file_pieces(dir.path / "empty", 3, [&](std::string_view p) { pieces.emplace_back(p); }));
  EXPECT_TRUE(pieces.empty());
  // Neither a missing file nor a folder can be read.
  EXPECT_FALSE(platform::read_file_pieces(dir.path / "missing", 3, [](std::string_view) {}));
  EXPECT_FALSE(platform::read_file_pieces(dir.path, 3, [](std::string_view) {}));
}

}  // namespace
