// Installing a release: what the unpacking accepts, the files that replace
// the program's, and the hand-over to the new program.
#include "update/release_install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/tests/eventually.hpp"
#include "platform/tests/scratch_dir.hpp"
#include "update/tests/release_fixture.hpp"
#include "update/update_task.hpp"
#include "update/updater.hpp"

namespace tarnwick::update {
namespace {

namespace fs = std::filesystem;
using testing::program_release;
using testing::tar_archive;
using testing::TarEntry;

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

const TarEntry kMain{.name = "tarnwick", .content = "new main"};
const TarEntry kHelper{.name = "tarnwick-steam", .content = "new helper"};

TEST(UnpackRelease, TakesTopLevelFilesOnly) {
  struct Case {
    std::string what;
    std::vector<TarEntry> entries;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"the two programs", {kMain, kHelper}, ""},
      {"with ./ and a folder entry",
       {{.name = "./", .type = AE_IFDIR}, {.name = "./tarnwick", .content = "m"}, {.name = "./tarnwick-steam"}},
       ""},
      {"with another file", {kMain, kHelper, {.name = "README", .content = "r"}}, ""},
      {"no helper", {kMain}, "the update lacks the program file tarnwick-steam"},
      {"no main program", {kHelper}, "the update lacks the program file tarnwick"},
      {"empty archive", {}, "the update lacks the program file tarnwick"},
      {"a parent path", {kMain, kHelper, {.name = "../evil", .content = "x"}},
       "the update holds more than program files: ../evil"},
      {"an absolute path", {kMain, kHelper, {.name = "/tmp/evil", .content = "x"}},
       "the update holds more than program files: /tmp/evil"},
      {"a sub-folder file", {kMain, kHelper, {.name = "lib/x.so", .content = "x"}},
       "the update holds more than program files: lib/x.so"},
      {"a symbolic link", {kMain, {.name = "tarnwick-steam", .type = AE_IFLNK, .link = "/bin/sh"}},
       "the update holds something other than a file: tarnwick-steam"},
      {"a hard link", {kMain, {.name = "tarnwick-steam", .link = "tarnwick", .hard = true}},
       "the update holds something other than a file: tarnwick-steam"},
      {"a folder named like a program", {kHelper, {.name = "tarnwick", .type = AE_IFDIR}},
       "the update holds something other than a file: tarnwick/"},
      {"twice the same", {kMain, kHelper, {.name = "./tarnwick", .content = "again"}}, "the update holds tarnwick twice"},
  };
  for (const auto& c : cases) {
    platform::testing::ScratchDir dir;
    auto names = unpack_release(tar_archive(c.entries), dir.path);
    if (c.error.empty()) {
      ASSERT_TRUE(names) << c.what << ": " << names.error();
      EXPECT_TRUE(fs::is_regular_file(dir.path / "tarnwick")) << c.what;
    } else {
      ASSERT_FALSE(names) << c.what;
      EXPECT_EQ(names.error(), c.error) << c.what;
    }
    EXPECT_FALSE(fs::exists(dir.path.parent_path() / "evil")) << c.what;
  }
  platform::testing::ScratchDir dir;
  EXPECT_TRUE(unpack_release("not a tar archive at all", dir.path).error().starts_with("the update can't be unpacked"));
}

TEST(InstallRelease, ReplacesTheProgramFilesAndLeavesNothingBehind) {
  platform::testing::ScratchDir dir;
  write_text(dir.path / "tarnwick", "old main");
  write_text(dir.path / "tarnwick-steam", "old helper");
  write_text(dir.path / "tarnwick.log", "kept");
  const auto archive = tar_archive({kMain, {.name = "tarnwick-steam", .content = "new helper", .mode = 0600}});
  auto program = install_release(archive, dir.path);
  ASSERT_TRUE(program) << program.error();
  EXPECT_EQ(*program, dir.path / "tarnwick");
  EXPECT_EQ(read_text(dir.path / "tarnwick"), "new main");
  EXPECT_EQ(read_text(dir.path / "tarnwick-steam"), "new helper");
  EXPECT_EQ(read_text(dir.path / "tarnwick.log"), "kept");
  for (auto name : {"tarnwick", "tarnwick-steam"})
    EXPECT_EQ(fs::status(dir.path / name).permissions() & fs::perms::all, fs::perms(0755)) << name;
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(dir.path)) left.push_back(e.path().filename());
  EXPECT_EQ(left.size(), 3u) << "the unpacking folder is gone";
}

TEST(InstallRelease, ABadArchiveLeavesTheProgramAsItWas) {
  platform::testing::ScratchDir dir;
  write_text(dir.path / "tarnwick", "old main");
  write_text(dir.path / "tarnwick-steam", "old helper");
  auto program = install_release(tar_archive({kMain, {.name = "../tarnwick-steam", .content = "x"}}), dir.path);
  ASSERT_FALSE(program);
  EXPECT_EQ(read_text(dir.path / "tarnwick"), "old main");
  EXPECT_EQ(read_text(dir.path / "tarnwick-steam"), "old helper");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
}

// A signed release, downloaded and verified, installed into a program folder
// of its own: the process ends with code 0 and the new program starts, once
// it has ended, with the same arguments.
TEST(InstallAndRestart, StartsTheNewProgramAfterExiting) {
  // The default death test style forks right here, so the child works on
  // this test's folder (this test runs no threads of its own).
  platform::testing::ScratchDir dir;
  write_text(dir.path / "tarnwick", "old main");
  write_text(dir.path / "tarnwick-steam", "old helper");
  const auto keys = release_sign::make_key_pair();
  auto served = testing::serve_release(keys, "0.1.65", program_release());
  auto updater = Updater::create({served.manifest, release_sign::public_key_setting(keys), "0.1.64"});
  ASSERT_TRUE(updater) << updater.error();
  auto release = updater->check();
  ASSERT_TRUE(release && *release);
  auto payload = updater->download(**release);
  ASSERT_TRUE(payload) << payload.error();

  const std::vector<std::string> args = {"--automation", "tarnwick://join/192.0.2.1:2302", "two words"};
  EXPECT_EXIT(
      {
        (void)install_and_restart(*payload, dir.path, args);
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  const auto started = dir.path / "started";
  ASSERT_TRUE(platform::testing::eventually([&] { return fs::exists(started); })) << "the new program did not start";
  EXPECT_EQ(read_text(started), "--automation\ntarnwick://join/192.0.2.1:2302\ntwo words\n");
  EXPECT_EQ(read_text(dir.path / "tarnwick-steam"), "helper new\n");
}

TEST(InstallAndRestart, AFolderThatCantTakeTheUpdateIsAnErrorNotAnExit) {
  platform::testing::ScratchDir dir;
  auto installed = install_and_restart(tar_archive({kMain, kHelper}), dir.path / "missing-folder", {});
  ASSERT_FALSE(installed);
  EXPECT_TRUE(installed.error().starts_with("can't make a folder for the update")) << installed.error();
}

}  // namespace
}  // namespace tarnwick::update
