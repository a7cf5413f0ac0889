// Runs inside a private session bus with an unlocked keyring.
#include "platform/desktop/credentials.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <algorithm>

#include "platform/desktop/keyring_errors_linux.hpp"
#include "platform/desktop/tests/empty_keyring.hpp"

namespace platform::desktop {
namespace {

using Credentials = testing::EmptyKeyring;

TEST_F(Credentials, WriteReadReplaceDelete) {
  const std::string target = "Tarnwick/server/203.0.113.5:2303";
  ASSERT_TRUE(write_credential(target, "first")) << "is the keyring running?";
  ASSERT_TRUE(write_credential(target, "second"));
  EXPECT_EQ(read_credential(target, 256), "second");
  EXPECT_EQ(read_credential("Tarnwick/server/other", 256), std::nullopt);
  ASSERT_TRUE(delete_credential(target));
  EXPECT_EQ(read_credential(target, 256), std::nullopt);
  EXPECT_TRUE(delete_credential(target));  // a missing one counts as deleted
}

TEST_F(Credentials, ReadRefusesWhatIsTooLongEmptyOrNotText) {
  struct Case {
    std::string secret;
    std::size_t limit;
    bool readable;
  };
  const Case cases[] = {
      {std::string(64, 'a'), 64, true},
      {std::string(65, 'a'), 64, false},
      {"", 64, false},
      {"\xff\xfe", 64, false},
      {"caf\xC3\xA9", 5, true},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(write_credential("Tarnwick/owner", c.secret));
    auto got = read_credential("Tarnwick/owner", c.limit);
    EXPECT_EQ(got.has_value(), c.readable) << c.secret.size();
    if (c.readable) {
      EXPECT_EQ(*got, c.secret);
    }
  }
  ASSERT_TRUE(delete_credential("Tarnwick/owner"));
}

TEST_F(Credentials, ListsTheProgramsTargetsByPrefix) {
  ASSERT_TRUE(write_credential("Tarnwick/server/1.2.3.4:2303", "a"));
  ASSERT_TRUE(write_credential("Tarnwick/server/5.6.7.8:2303", "b"));
  ASSERT_TRUE(write_credential("Tarnwick/owner", std::string(64, 'f')));
  auto servers = list_credentials("Tarnwick/server/");
  ASSERT_TRUE(servers) << servers.error();
  std::sort(servers->begin(), servers->end());
  EXPECT_EQ(*servers, (std::vector<std::string>{"Tarnwick/server/1.2.3.4:2303", "Tarnwick/server/5.6.7.8:2303"}));
}

// Leaves the session's keyring locked: keep it the last test of the file.
// libsecret answers a locked collection by asking the service to unlock it;
// the service's prompt can't show here (no display), which libsecret takes as
// a dismissed unlock, and the retried save is refused as locked.
TEST_F(Credentials, ASaveOrARemovalInALockedKeyringThatStaysLockedSaysSo) {
  ASSERT_TRUE(write_credential("Tarnwick/server/1.2.3.4:2303", "a"));
  GError* err = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &err);
  ASSERT_TRUE(service) << err->message;
  SecretCollection* keyring = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                               SECRET_COLLECTION_NONE, nullptr, &err);
  ASSERT_TRUE(keyring) << (err ? err->message : "no default collection");
  GList* objects = g_list_append(nullptr, keyring);
  const gint locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &err);
  g_list_free(objects);
  g_object_unref(keyring);
  g_object_unref(service);
  ASSERT_EQ(locked, 1) << (err ? err->message : "nothing locked");

  auto saved = write_credential("Tarnwick/server/1.2.3.4:2303", "b");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), kKeyringLocked);

  // Removing it can't be done either, and isn't reported as done.
  auto removed = delete_credential("Tarnwick/server/1.2.3.4:2303");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(), kKeyringLocked);
  EXPECT_EQ(list_credentials("Tarnwick/server/"), (std::vector<std::string>{"Tarnwick/server/1.2.3.4:2303"}));
}

}  // namespace
}  // namespace platform::desktop
