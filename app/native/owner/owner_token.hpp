#pragma once
// The owner token in the user's credential store, under "Tarnwick/owner".
// The store is handed in so that the rules around it can be tested without a
// keyring; the program always uses `system_credentials`.
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::owner {

inline constexpr std::string_view kOwnerCredential = "Tarnwick/owner";

struct CredentialStore {
  std::function<std::optional<std::string>(std::string_view target, std::size_t limit)> read;
  std::function<std::expected<void, std::string>(std::string_view target, std::string_view secret)> write;
  // A credential that is already gone counts as removed.
  std::function<std::expected<void, std::string>(std::string_view target)> remove;
};

// The user's credential store (the Secret Service).
const CredentialStore& system_credentials();

// The stored token when it has the token's form, else nullopt.
std::optional<std::string> read_owner_token(const CredentialStore& store);

// Replaces the stored token; on failure "Couldn't save the sign-in: {reason}",
// the reason being the credential store's sentence.
std::expected<void, std::string> store_owner_token(const CredentialStore& store, std::string_view token);

// On failure "Couldn't remove the sign-in: {reason}".
std::expected<void, std::string> delete_owner_token(const CredentialStore& store);

}  // namespace tarnwick::owner
