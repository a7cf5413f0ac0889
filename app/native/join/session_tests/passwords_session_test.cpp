// Runs inside a private session bus with an unlocked keyring
// (tests/e2e/with-session).
#include <gtest/gtest.h>

#include <cstdlib>

#include "join/passwords.hpp"
#include "platform/desktop/credentials.hpp"
#include "platform/desktop/keyring_errors_linux.hpp"
#include "platform/desktop/tests/empty_keyring.hpp"
#include "testing/test_app.hpp"

namespace tarnwick::join {
namespace {

using Result = std::pair<std::string, std::string>;
using SavedPasswords = platform::desktop::testing::EmptyKeyring;

TEST_F(SavedPasswords, RoundTripThroughTheCommands) {
  testing::TestApp t;
  EXPECT_EQ(t.call("passwords_saved"), Result("value", "[]"));
  EXPECT_EQ(t.call("password_saved", R"({"key":"9.0.0.1:2302"})"), Result("value", "false"));
  EXPECT_EQ(t.call("password_save", R"({"key":"9.0.0.1:2302","password":"first"})"), Result("value", "null"));
  EXPECT_EQ(t.call("password_save", R"({"key":"9.0.0.1:2302","password":"p\u00e9 w\\rd"})"), Result("value", "null"));
  EXPECT_EQ(t.call("password_save", R"({"key":"10.0.0.2:2302","password":"x"})"), Result("value", "null"));
  EXPECT_EQ(saved_server_password("9.0.0.1:2302"), "p\xC3\xA9 w\\rd");  // replaced, stored as UTF-8
  EXPECT_EQ(t.call("password_saved", R"({"key":"9.0.0.1:2302"})"), Result("value", "true"));
  EXPECT_EQ(t.call("passwords_saved"), Result("value", R"(["10.0.0.2:2302","9.0.0.1:2302"])"));

  EXPECT_EQ(t.call("password_save", R"({"key":"9.0.0.1:2302","password":"bad\\"})"),
            Result("error", "DayZ can't take a password with quotes, line breaks or a backslash at the end."));
  EXPECT_EQ(saved_server_password("9.0.0.1:2302"), "p\xC3\xA9 w\\rd");  // a refused save changes nothing

  EXPECT_EQ(t.call("password_forget", R"({"key":"9.0.0.1:2302"})"), Result("value", "null"));
  EXPECT_EQ(t.call("password_forget", R"({"key":"9.0.0.1:2302"})"), Result("value", "null"));  // already gone
  EXPECT_EQ(t.call("password_saved", R"({"key":"9.0.0.1:2302"})"), Result("value", "false"));
  EXPECT_EQ(t.call("passwords_saved"), Result("value", R"(["10.0.0.2:2302"])"));
  EXPECT_EQ(t.call("password_forget", R"({"key":"no key"})"), Result("error", "Not a server address"));
}

TEST_F(SavedPasswords, ListingReadsNoSecretsAndSkipsForeignTargets) {
  // Written as another tool might: an empty secret, a target with a blank.
  ASSERT_TRUE(platform::desktop::write_credential("Tarnwick/server/198.51.100.4:27016", ""));
  ASSERT_TRUE(platform::desktop::write_credential("Tarnwick/server/bad key:1", "x"));
  ASSERT_TRUE(platform::desktop::write_credential("Tarnwick/owner", std::string(64, 'a')));
  EXPECT_EQ(list_saved_server_keys(), std::vector<std::string>{"198.51.100.4:27016"});
  EXPECT_EQ(saved_server_password("198.51.100.4:27016"), std::nullopt);
}

}  // namespace
}  // namespace tarnwick::join

namespace tarnwick::join {
namespace {

TEST(SavedPasswordsWithoutSecretService, NoSaveAndNothingInPlainText) {
  // GLib keeps the session bus a process first reached for the rest of its
  // life, so the check runs in a process of its own (the test program started
  // afresh) that never reaches one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::unsetenv("DISPLAY");
        // The reason in words, once: the page says what failed before it.
        auto saved = save_server_password("9.0.0.1:2302", "secret");
        EXPECT_FALSE(saved);
        if (!saved) {
          EXPECT_EQ(saved.error(), platform::desktop::kKeyringNotRunning);
        }
        auto forgotten = forget_server_password("9.0.0.1:2302");
        EXPECT_FALSE(forgotten);
        if (!forgotten) {
          EXPECT_EQ(forgotten.error(), platform::desktop::kKeyringNotRunning);
        }
        EXPECT_EQ(saved_server_password("9.0.0.1:2302"), std::nullopt);
        EXPECT_TRUE(list_saved_server_keys().empty());
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tarnwick::join
