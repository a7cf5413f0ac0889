/*
 * Checks three small helpers against the running process: its age, the user's data folder and a
 * thread with a chosen stack size. The folder test changes HOME and XDG_DATA_HOME and does not put
 * them back.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/process_age.hpp"
#include "platform/threads.hpp"
#include "platform/user_folders.hpp"

namespace platform {
namespace {

TEST(ProcessAge, IsTheTimeSinceThisProcessStarted) {
  auto age = process_age();
  ASSERT_TRUE(age);
  EXPECT_GE(age->count(), 0);
  EXPECT_LT(*age, std::chrono::hours(1));
}

TEST(UserFolders, DataFolderFollowsXdgThenHome) {
  ::setenv("HOME", "/home/tester", 1);
  ::setenv("XDG_DATA_HOME", "/data/x", 1);
  EXPECT_EQ(user_data_folder(), std::filesystem::path("/data/x"));
  ::setenv("XDG_DATA_HOME", "relative/x", 1);  // not absolute: ignored
  EXPECT_EQ(user_data_folder(), std::filesystem::path("/home/tester/.local/share"));
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(user_data_folder(), std::filesystem::path("/home/tester/.local/share"));
  EXPECT_TRUE(program_path());
}

TEST(Threads, RunsOnTheStackAskedForAndWaits) {
  int seen = 0;
  // More than the usual 8 MiB default: only fits when the size was applied.
  ASSERT_TRUE(run_on_thread_with_stack(16 << 20, [&] {
    // 12 MiB fit the 16 MiB asked for. Both ends are touched, and volatile keeps those accesses
    // from being optimised away.
    volatile char big[12 << 20];
    big[0] = 1;
    big[sizeof big - 1] = 2;
    seen = big[0] + big[sizeof big - 1];
  }));
  // Read right after the call, so 1 + 2 arrives only if the call waited for the thread.
  EXPECT_EQ(seen, 3);
}

}  // namespace
}  // namespace platform
