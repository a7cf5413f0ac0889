/*
 * Compares the login and computer names with what the system itself reports. The login test
 * changes USER for the whole process, so SavedEnv restores it.
 */
#include "platform/machine_names.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "platform/env.hpp"

namespace {

// Puts an environment variable back as it was when the test ends.
struct SavedEnv {
  std::string name;
  // Reads name, so it must be declared after it.
  std::optional<std::string> value = platform::get_env(name);
  ~SavedEnv() {
    if (value) platform::set_env(name, *value);
    else platform::unset_env(name);
  }
};

TEST(LoginName, IsUserOrElseTheAccountsName) {
  SavedEnv saved{"USER"};
  platform::set_env("USER", "alice");
  EXPECT_EQ(platform::login_name(), "alice");

  const passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  platform::unset_env("USER");
  EXPECT_EQ(platform::login_name(), std::string(pw->pw_name));
  // An empty USER counts like an unset one.
  platform::set_env("USER", "");
  EXPECT_EQ(platform::login_name(), std::string(pw->pw_name));
}

TEST(ComputerName, IsTheHostName) {
  // Zero-filled and one byte longer than asked for, so the name is terminated even when cut.
  char name[256] = {};
  ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
  EXPECT_EQ(platform::computer_name(), std::string(name));
}

}  // namespace
