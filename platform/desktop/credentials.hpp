#pragma once
// The program's own secrets (server passwords, the owner's token) in the
// user's credential store (the Secret Service on Linux). Each credential is
// named by a target text such as "Tarnwick/owner".
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::desktop {

// Stores `secret` under `target`, replacing an earlier one.
std::expected<void, std::string> write_credential(std::string_view target, std::string_view secret);

// The stored secret, or nullopt when it is missing, longer than `limit`
// bytes, empty, not UTF-8, or the store cannot be reached.
std::optional<std::string> read_credential(std::string_view target, std::size_t limit);

// Removes the credential; a missing one counts as removed.
std::expected<void, std::string> delete_credential(std::string_view target);

// The targets of all the program's credentials that begin with `prefix`: the
// store is searched by the program's schema and the prefix is tested here.
std::expected<std::vector<std::string>, std::string> list_credentials(std::string_view prefix);

// Whether `text` is one of the store's own reasons, as the failures above give
// them (which one depends on the session the program runs in).
bool is_store_reason(std::string_view text);

}  // namespace platform::desktop
