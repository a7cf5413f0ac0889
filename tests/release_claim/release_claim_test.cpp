// A start's sweep of old releases, against processes that really run from
// them. The release in use changes under a program that was started from the
// old one and never swept anything itself (a second start, or one the
// single-instance handover never saw); the next program's start sweeps. The
// old release stays whole while the program or the Steam helper it started
// runs from it, and the first sweep after both have ended takes it away.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "platform/folder_lock.hpp"
#include "platform/process.hpp"
#include "platform/tests/eventually.hpp"
#include "platform/tests/scratch_dir.hpp"
#include "update/release_install.hpp"
#include "update/tests/tar_archive.hpp"

namespace tarnwick::update {
namespace {

namespace fs = std::filesystem;
using platform::ChildProcess;
using platform::testing::kHang;
using update::testing::TarEntry;

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

using Files = std::map<std::string, std::string>;

// The stand-in as the main program and the real helper beside it, both runnable.
Files runnable_release() {
  return {{"tarnwick", read_bytes(RELEASE_HOLDER)},
          {"tarnwick-steam", read_bytes(TARNWICK_STEAM_PROGRAM)},
          {"libsteam_api.so", "library old\n"}};
}

Files text_release(const std::string& marker) {
  return {{"tarnwick", marker + " main\n"}, {"tarnwick-steam", marker + " helper\n"}, {"libsteam_api.so", marker + "\n"}};
}

std::string archive_of(const Files& files) {
  std::vector<TarEntry> entries;
  for (const auto& [name, content] : files) entries.push_back({.name = name, .content = content});
  return update::testing::tar_archive(entries);
}

// Installs `files` as the release in use; answers its folder.
fs::path install(const Files& files, const fs::path& program_folder) {
  auto program = install_release(archive_of(files), program_folder);
  if (!program) ADD_FAILURE() << program.error();
  return fs::canonical(program_folder / "tarnwick").parent_path();
}

// What a start of the program now in use sweeps.
void start_of_the_program_in_use(const fs::path& program_folder) {
  tidy_program_folder(program_folder, fs::canonical(program_folder / "tarnwick").parent_path());
}

ChildProcess start(std::vector<std::string> argv) {
  auto child = ChildProcess::start({.argv = std::move(argv), .pipe_input = true, .end_with_starter = true});
  if (!child) throw std::runtime_error(child.error());
  return std::move(*child);
}

// The file the system runs process `pid` from; " (deleted)" at its end once
// the file is gone from its folder.
std::string running_file(const ChildProcess& child) {
  std::error_code ec;
  return fs::read_symlink(fmt::format("/proc/{}/exe", child.id()), ec).string();
}

// Whether the process waits to take a lock: the system's list of locks
// shows a lock asked for and not yet given as "-> FLOCK ..." with the
// process's id.
bool waits_for_a_lock(const ChildProcess& child) {
  std::ifstream locks("/proc/locks");
  const std::string pid = fmt::format(" {} ", child.id());
  for (std::string line; std::getline(locks, line);)
    if (line.find("-> FLOCK") != std::string::npos && line.find(pid) != std::string::npos) return true;
  return false;
}

void expect_whole(const fs::path& folder, const Files& files, const std::string& when) {
  for (const auto& [name, content] : files) {
    ASSERT_TRUE(fs::is_regular_file(folder / name)) << when << ": " << name;
    EXPECT_EQ(read_bytes(folder / name), content) << when << ": " << name;
  }
}

TEST(UpdateReleaseClaim, AReleaseStaysWhileAProgramOrItsHelperRunsFromItAndGoesAfter) {
  platform::testing::ScratchDir dir;
  const Files old_files = runnable_release();
  const fs::path old_release = install(old_files, dir.path);
  start_of_the_program_in_use(dir.path);

  // Started by the path at the top, which the system follows into the release.
  ChildProcess program = start({(dir.path / "tarnwick").string()});
  ASSERT_EQ(program.read_line(kHang), "held");
  ASSERT_EQ(running_file(program), (old_release / "tarnwick").string());
  // The helper of a Steam job, from beside the program's real file.
  ChildProcess helper = start({(old_release / "tarnwick-steam").string(), "--dry-run"});
  ASSERT_TRUE(helper.read_line(kHang)) << "the helper did not start";

  // Another program switches to a new release and restarts; the new start sweeps.
  const fs::path new_release = install(text_release("new"), dir.path);
  ASSERT_NE(new_release, old_release);
  start_of_the_program_in_use(dir.path);
  expect_whole(old_release, old_files, "after the switch");
  EXPECT_EQ(running_file(program), (old_release / "tarnwick").string());
  EXPECT_EQ(running_file(helper), (old_release / "tarnwick-steam").string());

  // The program ends (an update of its own, say) while its helper runs a job.
  program.input().close();
  ASSERT_EQ(program.wait(kHang), 0);
  start_of_the_program_in_use(dir.path);
  expect_whole(old_release, old_files, "with only the helper running");
  EXPECT_EQ(running_file(helper), (old_release / "tarnwick-steam").string());

  helper.input().close();
  ASSERT_TRUE(helper.wait(kHang));
  start_of_the_program_in_use(dir.path);
  EXPECT_FALSE(fs::exists(old_release)) << "nothing runs from it any more";
  EXPECT_TRUE(fs::exists(new_release / "tarnwick"));
  EXPECT_EQ(fs::read_symlink(dir.path / ".tarnwick-releases" / "current"), new_release.filename());
}

// A program that starts from a release while a sweep holds it alone: it
// waits, and then knows that what it holds is gone.
TEST(UpdateReleaseClaim, AProgramStartingFromAReleaseBeingSweptKnowsItHoldsNothing) {
  platform::testing::ScratchDir dir;
  const fs::path release = install(runnable_release(), dir.path);
  auto opened = platform::FolderLock::open(release);
  ASSERT_TRUE(opened);
  std::optional<platform::FolderLock> sweep(std::move(*opened));
  ASSERT_TRUE(sweep->try_exclusive());

  ChildProcess program = start({(release / "tarnwick").string()});
  // Once it waits for the lock, the sweep takes the release away.
  ASSERT_TRUE(platform::testing::eventually([&] { return waits_for_a_lock(program); }));
  fs::remove_all(release);
  sweep.reset();
  auto said = program.read_line(kHang);
  ASSERT_TRUE(said);
  EXPECT_TRUE(said->starts_with("not held: ")) << *said;
}

}  // namespace
}  // namespace tarnwick::update
