#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <algorithm>
#include <sstream>
#include <vector>

#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "platform/tests/eventually.hpp"
#include "platform/tests/scratch_dir.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> fd_targets(std::uint32_t pid) {
  // The loader's descriptors close while they are listed: one gone before
  // its target is read is passed over.
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code gone;
    const auto target = fs::read_symlink(it->path(), gone);
    if (!gone) out.push_back(it->path().filename().string() + "->" + target.string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(StartDetached, RunsInItsFolderInASessionOfItsOwnWithNothingInherited) {
  const platform::testing::ScratchDir scratch;
  const fs::path& dir = scratch.path;
  auto pid = start_detached({{"sleep", "30"}, dir});
  ASSERT_TRUE(pid) << pid.error();
  const std::string proc = "/proc/" + std::to_string(*pid);
  EXPECT_EQ(fs::read_symlink(proc + "/cwd"), dir);
  // "pid (comm) state ppid pgrp session ...": a session other than ours.
  auto stat = read_file(proc + "/stat");
  ASSERT_TRUE(stat);
  std::istringstream fields(stat->substr(stat->rfind(')') + 2));
  std::string state, ppid, pgrp, session;
  fields >> state >> ppid >> pgrp >> session;
  EXPECT_NE(session, std::to_string(::getsid(0)));
  // The loader holds libraries open for a moment after the start.
  const std::vector<std::string> streams{"0->/dev/null", "1->/dev/null", "2->/dev/null"};
  EXPECT_TRUE(platform::testing::eventually([&] { return fd_targets(*pid) == streams; })) << fd_targets(*pid).size();
  ::kill(static_cast<pid_t>(*pid), SIGKILL);
}

TEST(StartDetached, AProgramThatCannotStartIsTheSystemsText) {
  auto missing = start_detached({{"/nonexistent/tarnwick-no-such-program"}, {}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  auto no_folder = start_detached({{"true"}, "/nonexistent/tarnwick-no-such-folder"});
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error(), "No such file or directory (os error 2)");
}

// A program is looked up as a shell would: the first executable regular file
// of that name along PATH; a folder or a file that can't be run doesn't count.
TEST(FindProgram, FirstExecutableFileOnPath) {
  const platform::testing::ScratchDir scratch;
  const fs::path a = scratch.path / "a", b = scratch.path / "b", c = scratch.path / "c";
  for (const auto& d : {a, b, c}) fs::create_directories(d);
  fs::create_directory(a / "tool");                      // a folder of that name
  ASSERT_TRUE(write_file_atomic(b / "tool", "#!/bin/sh\n"));  // not executable
  ASSERT_TRUE(write_file_atomic(c / "tool", "#!/bin/sh\n"));
  fs::permissions(c / "tool", fs::perms::owner_all);
  const auto old_path = get_env("PATH");
  set_env("PATH", a.string() + ":" + b.string() + ":" + c.string());
  EXPECT_EQ(find_program("tool"), c / "tool");
  EXPECT_EQ(find_program("missing-tool"), std::nullopt);
  EXPECT_EQ(find_program((c / "tool").string()), std::nullopt);  // a path is no name to look up
  EXPECT_EQ(find_program(""), std::nullopt);
  set_env("PATH", a.string());
  EXPECT_EQ(find_program("tool"), std::nullopt);
  if (old_path) set_env("PATH", *old_path);
  else unset_env("PATH");
}

}  // namespace
}  // namespace platform
