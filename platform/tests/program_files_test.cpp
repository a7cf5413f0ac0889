// What installing an update needs of the system. Starting the new program
// after this process has ended is tried end to end by the update tests.
#include "platform/program_files.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/tests/scratch_dir.hpp"

namespace fs = std::filesystem;

namespace {

// A file that can't be opened gives an empty string, not an error.
std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PrivateFolder, IsNewOwnerOnlyAndNamedByThePrefix) {
  platform::testing::ScratchDir dir;
  auto a = platform::make_private_folder(dir.path, ".unpack-");
  auto b = platform::make_private_folder(dir.path, ".unpack-");
  ASSERT_TRUE(a && b);
  // The same prefix in the same folder must still give two different folders.
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->parent_path(), dir.path);
  EXPECT_TRUE(a->filename().string().starts_with(".unpack-"));
  // Compared over all permission bits, so any right for group or others fails the test.
  EXPECT_EQ(fs::status(*a).permissions() & fs::perms::all, fs::perms::owner_all);
  auto missing = platform::make_private_folder(dir.path / "gone", "x-");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with((dir.path / "gone").string() + ": ")) << missing.error();
}

TEST(ReplaceFile, ARunningProgramKeepsItsFileWhileTheNameGetsTheNewOne) {
  platform::testing::ScratchDir dir;
  const auto program = dir.path / "program";
  std::ofstream(program) << "old";
  std::ofstream(dir.path / "new") << "new";
  // An open stream stays with the file it opened, not with the name. It is read only after the
  // replacement and must still give "old".
  std::ifstream still_open(program);  // as a running program holds its file
  ASSERT_TRUE(platform::replace_file(dir.path / "new", program));
  EXPECT_EQ(read_text(program), "new");
  EXPECT_FALSE(fs::exists(dir.path / "new"));
  std::string old;
  still_open >> old;
  EXPECT_EQ(old, "old");
  // The first call moved "new" away, so there is nothing left to put in place.
  EXPECT_FALSE(platform::replace_file(dir.path / "new", program));
}

TEST(ProgramFile, IsMadeRunnableAndAnUnrunnableOneIsNotStarted) {
  platform::testing::ScratchDir dir;
  const auto file = dir.path / "program";
  std::ofstream(file) << "#!/bin/sh\n";
  // Readable and writable but not executable: start_after_exit must refuse at the call, while the
  // caller can still report it.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  auto refused = platform::start_after_exit(file, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), file.string() + ": Permission denied");
  ASSERT_TRUE(platform::make_program_file(file));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0755));
  // Asks the system whether this user may run the file, beyond the bare mode bits.
  EXPECT_EQ(::access(file.c_str(), X_OK), 0);
}

}  // namespace
