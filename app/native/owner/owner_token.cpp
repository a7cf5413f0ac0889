#include "owner/owner_token.hpp"

#include <fmt/format.h>

#include "owner/sign_in_link.hpp"
#include "platform/desktop/credentials.hpp"

namespace tarnwick::owner {
namespace {

// {} is the store's reason, a sentence of its own.
constexpr std::string_view kSaveFailed = "Couldn't save the sign-in: {}";
constexpr std::string_view kRemoveFailed = "Couldn't remove the sign-in: {}";

}  // namespace

const CredentialStore& system_credentials() {
  static const CredentialStore store{
      [](std::string_view target, std::size_t limit) { return platform::desktop::read_credential(target, limit); },
      [](std::string_view target, std::string_view secret) {
        return platform::desktop::write_credential(target, secret);
      },
      [](std::string_view target) { return platform::desktop::delete_credential(target); },
  };
  return store;
}

std::optional<std::string> read_owner_token(const CredentialStore& store) {
  auto token = store.read(kOwnerCredential, kOwnerTokenLength);
  if (!token || !is_owner_token(*token)) return std::nullopt;
  return token;
}

std::expected<void, std::string> store_owner_token(const CredentialStore& store, std::string_view token) {
  if (auto written = store.write(kOwnerCredential, token); !written)
    return std::unexpected(fmt::format(kSaveFailed, written.error()));
  return {};
}

std::expected<void, std::string> delete_owner_token(const CredentialStore& store) {
  if (auto removed = store.remove(kOwnerCredential); !removed)
    return std::unexpected(fmt::format(kRemoveFailed, removed.error()));
  return {};
}

}  // namespace tarnwick::owner
