#include "join/passwords.hpp"

#include <algorithm>

#include "join/launch_plan.hpp"
#include "platform/desktop/credentials.hpp"

namespace tarnwick::join {
namespace {

std::string target_of(std::string_view key) { return std::string(kServerCredentialPrefix) + std::string(key); }

bool key_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == ':' || c == '[' || c == ']';
}

}  // namespace

bool is_server_key(std::string_view key) {
  return !key.empty() && key.size() <= kMaxServerKeyBytes && key.find(':') != std::string_view::npos &&
         std::ranges::all_of(key, key_character);
}

std::expected<void, std::string> check_dayz_password(std::string_view password) {
  if (password.empty()) return std::unexpected(std::string(kPasswordEmpty));
  return check_password_text(password);
}

std::vector<std::string> server_keys_from_targets(std::vector<std::string> targets) {
  std::vector<std::string> keys;
  for (auto& t : targets) {
    if (t.size() <= kServerCredentialPrefix.size() || !t.starts_with(kServerCredentialPrefix)) continue;
    std::string key = t.substr(kServerCredentialPrefix.size());
    if (is_server_key(key)) keys.push_back(std::move(key));
  }
  std::ranges::sort(keys);
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

std::optional<std::string> saved_server_password(std::string_view key) {
  if (!is_server_key(key)) return std::nullopt;
  return platform::desktop::read_credential(target_of(key), kMaxPasswordBytes);
}

std::expected<void, std::string> save_server_password(std::string_view key, std::string_view password) {
  if (password.empty() || password.size() > kMaxPasswordBytes)
    return std::unexpected(std::string(kPasswordEmptyOrTooLong));
  if (!is_server_key(key)) return std::unexpected(std::string(kNotAServerAddress));
  // A failure is the store's reason as a sentence ("The keyring is locked. …");
  // the page says what failed before it.
  return platform::desktop::write_credential(target_of(key), password);
}

std::expected<void, std::string> forget_server_password(std::string_view key) {
  if (!is_server_key(key)) return std::unexpected(std::string(kNotAServerAddress));
  return platform::desktop::delete_credential(target_of(key));
}

std::expected<void, std::string> check_and_save_password(std::string_view key, std::string_view password) {
  if (auto ok = check_dayz_password(password); !ok) return ok;
  return save_server_password(key, password);
}

std::vector<std::string> list_saved_server_keys() {
  // A store that can't be asked holds none.
  return server_keys_from_targets(
      platform::desktop::list_credentials(kServerCredentialPrefix).value_or(std::vector<std::string>{}));
}

}  // namespace tarnwick::join
