#pragma once
// Saved server passwords: one credential "Tarnwick/server/{key}" per server,
// so that a later join of a password-protected server needs no prompt.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::join {

inline constexpr std::string_view kServerCredentialPrefix = "Tarnwick/server/";
inline constexpr std::size_t kMaxServerKeyBytes = 64;
inline constexpr std::string_view kNotAServerAddress = "Not a server address";
inline constexpr std::string_view kPasswordEmptyOrTooLong = "Password is empty or too long";
inline constexpr std::string_view kPasswordEmpty = "The password is empty.";

// A key usable as a credential name: 1 to 64 bytes, at least one ":", only
// ASCII letters, digits and - . : [ ]. Its shape is not checked further.
bool is_server_key(std::string_view key);

// What DayZ can take on its command line: not empty, at most 256 bytes, no
// control character or double quote, no backslash at the end. The first rule
// that fails gives its text.
std::expected<void, std::string> check_dayz_password(std::string_view password);

// The keys among credential targets: those that continue the prefix with a
// server key, sorted by bytes, each once.
std::vector<std::string> server_keys_from_targets(std::vector<std::string> targets);

std::optional<std::string> saved_server_password(std::string_view key);
std::expected<void, std::string> save_server_password(std::string_view key, std::string_view password);
std::expected<void, std::string> forget_server_password(std::string_view key);
std::expected<void, std::string> check_and_save_password(std::string_view key, std::string_view password);
std::vector<std::string> list_saved_server_keys();

}  // namespace tarnwick::join
