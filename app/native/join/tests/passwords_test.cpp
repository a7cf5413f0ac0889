// The rules around saved passwords; the credential store itself is tried in
// a private session (join/session_tests).
#include "join/passwords.hpp"

#include <gtest/gtest.h>

namespace tarnwick::join {
namespace {

TEST(IsServerKey, AlphabetLengthAndAColon) {
  const struct {
    std::string key;
    bool ok;
  } cases[] = {
      {"203.0.113.7:2303", true}, {"a:b", true}, {"[2001:db8::1]:2303", true}, {"host-name.example:1", true},
      {std::string(63, 'a') + ":", true}, {std::string(64, 'a') + ":", false}, {"", false}, {"1.2.3.4", false},
      {"1.2.3.4 :2303", false}, {"1.2.3.4:2303/x", false}, {"a*:1", false}, {"caf\xC3\xA9:1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_server_key(c.key), c.ok) << c.key;
}

TEST(CheckDayzPassword, FirstFailingRuleDecides) {
  const std::string unusable = "DayZ can't take a password with quotes, line breaks or a backslash at the end.";
  std::string two_byte_100;
  for (int i = 0; i < 100; ++i) two_byte_100 += "\xC3\xA9";
  const struct {
    std::string password;
    std::optional<std::string> error;
  } cases[] = {
      {"", "The password is empty."},
      {std::string(256, 'p'), std::nullopt},
      {std::string(257, 'p'), "That password is too long for DayZ."},
      {two_byte_100, std::nullopt},  // 200 bytes
      {std::string(257, '"'), "That password is too long for DayZ."},
      {"ends\\", unusable},
      {"in\\side", std::nullopt},
      {"a\tb", unusable},
      {"a\nb", unusable},
      {"a\"b", unusable},
      {"a\x7f", unusable},
      {"a\xC2\x9F", unusable},
      {"with spaces and ;", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = check_dayz_password(c.password);
    if (c.error) EXPECT_EQ(got, std::unexpected(*c.error)) << c.password;
    else EXPECT_TRUE(got) << c.password;
  }
}

TEST(PasswordFunctions, RefuseBeforeTheStoreIsAsked) {
  // Nothing below reaches the credential store.
  EXPECT_EQ(check_and_save_password("bad key", ""), std::unexpected(std::string("The password is empty.")));
  EXPECT_EQ(check_and_save_password("bad key", "good"), std::unexpected(std::string("Not a server address")));
  EXPECT_EQ(save_server_password("1.2.3.4:2303", ""), std::unexpected(std::string("Password is empty or too long")));
  EXPECT_EQ(save_server_password("1.2.3.4:2303", std::string(257, 'p')),
            std::unexpected(std::string("Password is empty or too long")));
  EXPECT_EQ(save_server_password(std::string(65, 'a'), "p"), std::unexpected(std::string("Not a server address")));
  EXPECT_EQ(forget_server_password("no colon"), std::unexpected(std::string("Not a server address")));
  EXPECT_EQ(saved_server_password("bad key"), std::nullopt);
}

TEST(ServerKeysFromTargets, PrefixThenAKeySortedOnce) {
  EXPECT_EQ(server_keys_from_targets({"Tarnwick/server/9.0.0.1:2302", "Tarnwick/server/10.0.0.2:2302",
                                      "Tarnwick/server/10.0.0.2:2302", "Tarnwick/server/", "Tarnwick/owner",
                                      "tarnwick/server/1.1.1.1:1", "Tarnwick/server/bad key:1",
                                      "Tarnwick/server/caf\xC3\xA9:1", "Tarnwick/server/a:b"}),
            (std::vector<std::string>{"10.0.0.2:2302", "9.0.0.1:2302", "a:b"}));
}

}  // namespace
}  // namespace tarnwick::join
