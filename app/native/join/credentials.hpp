#pragma once
// The program's secrets in the user's credential store (the Secret Service
// here), one credential per target text, user "Tarnwick": the saved server
// passwords. A failure's text is the store's reason as one sentence ("The
// keyring is locked. …"); the page says what failed before it. The owner's
// token goes through owner/owner_token.hpp, whose store tests replace.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::join {

// Creates or replaces the credential. No store, no save: there is no
// plain-text fallback.
std::expected<void, std::string> write_credential(std::string_view target, std::string_view secret);
// Nothing when it is missing, empty, longer than `max_bytes`, not UTF-8, or
// the store can't be reached.
std::optional<std::string> read_credential(std::string_view target, std::size_t max_bytes);
// A credential that isn't there counts as deleted.
std::expected<void, std::string> delete_credential(std::string_view target);
// The targets of the program's credentials that begin with `prefix`; empty
// when the store can't be asked.
std::vector<std::string> credential_targets(std::string_view prefix);

}  // namespace tarnwick::join
