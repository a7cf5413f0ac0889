#include "platform/env.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ScopedEnv, AddsWhatIsMissingKeepsWhatIsSetAndLeavesTheEnvironmentAsItWas) {
  platform::unset_env("TARNWICK_SCOPED_NEW");
  platform::set_env("TARNWICK_SCOPED_OWN", "mine");
  platform::set_env("TARNWICK_SCOPED_EMPTY", "");
  {
    platform::ScopedEnv env({{"TARNWICK_SCOPED_NEW", "a=b c"},
                             {"TARNWICK_SCOPED_OWN", "theirs"},
                             {"TARNWICK_SCOPED_EMPTY", "theirs"}});
    EXPECT_EQ(platform::get_env("TARNWICK_SCOPED_NEW"), "a=b c");
    EXPECT_EQ(platform::get_env("TARNWICK_SCOPED_OWN"), "mine");
    EXPECT_EQ(platform::get_env("TARNWICK_SCOPED_EMPTY"), "");  // set, if empty: still the user's
  }
  EXPECT_EQ(platform::get_env("TARNWICK_SCOPED_NEW"), std::nullopt);
  EXPECT_EQ(platform::get_env("TARNWICK_SCOPED_OWN"), "mine");
  EXPECT_EQ(platform::get_env("TARNWICK_SCOPED_EMPTY"), "");
  platform::unset_env("TARNWICK_SCOPED_OWN");
  platform::unset_env("TARNWICK_SCOPED_EMPTY");
}

}  // namespace
