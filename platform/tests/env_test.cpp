/*
 * Checks that set_env_kept_here sets variables this process can read but leaves out of the
 * environment it passes on. A variable that already has a value, even an empty one, keeps it and
 * is still passed on.
 */
#include "platform/env.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace {

// Compares the whole "NAME=value" entry, so a right name with a wrong value doesn't count.
bool passes_on(std::string_view entry) {
  const auto env = platform::passed_on_environment();
  return std::ranges::find(env, entry) != env.end();
}

TEST(EnvKeptHere, SetForThisProcessNotPassedOnAndTheUsersOwnValueKept) {
  // Cleared first, as a value left from outside would count as the user's own.
  platform::unset_env("TARNWICK_KEPT_NEW");
  platform::set_env("TARNWICK_KEPT_OWN", "mine");
  platform::set_env("TARNWICK_KEPT_EMPTY", "");
  platform::set_env_kept_here(
      {{"TARNWICK_KEPT_NEW", "a=b c"}, {"TARNWICK_KEPT_OWN", "theirs"}, {"TARNWICK_KEPT_EMPTY", "theirs"}});
  EXPECT_EQ(platform::get_env("TARNWICK_KEPT_NEW"), "a=b c");
  EXPECT_EQ(platform::get_env("TARNWICK_KEPT_OWN"), "mine");
  EXPECT_EQ(platform::get_env("TARNWICK_KEPT_EMPTY"), "");  // set, if empty: still the user's

  EXPECT_FALSE(passes_on("TARNWICK_KEPT_NEW=a=b c"));
  EXPECT_TRUE(passes_on("TARNWICK_KEPT_OWN=mine"));
  EXPECT_TRUE(passes_on("TARNWICK_KEPT_EMPTY="));
  EXPECT_TRUE(passes_on("PATH=" + platform::get_env("PATH").value_or("")));
  platform::unset_env("TARNWICK_KEPT_OWN");
  platform::unset_env("TARNWICK_KEPT_EMPTY");
}

}  // namespace
