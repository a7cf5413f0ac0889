#pragma once
// For tests against the session's Secret Service: each test starts from a
// keyring that holds none of the program's credentials, whatever ran before
// it in the same process.
#include <gtest/gtest.h>

#include "platform/desktop/credentials.hpp"

namespace platform::desktop::testing {

class EmptyKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    auto targets = list_credentials("");
    ASSERT_TRUE(targets) << "is the keyring running? " << targets.error();
    for (const auto& target : *targets) ASSERT_TRUE(delete_credential(target)) << target;
  }
};

}  // namespace platform::desktop::testing
