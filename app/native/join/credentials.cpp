#include "join/credentials.hpp"

#include <fmt/format.h>

#include "platform/desktop/credentials.hpp"
#include "shell/system_words.hpp"

namespace tarnwick::join {

std::string credential_save_failed(std::string_view label, std::string_view error) {
  return fmt::format("{} couldn't save the {}: {}", system_words::kPasswordStore, label, error);
}

std::string credential_remove_failed(std::string_view label, std::string_view error) {
  return fmt::format("{} couldn't remove the {}: {}", system_words::kPasswordStore, label, error);
}

std::expected<void, std::string> write_credential(std::string_view target, std::string_view secret,
                                                  std::string_view label) {
  if (auto ok = platform::desktop::write_credential(target, secret); !ok)
    return std::unexpected(credential_save_failed(label, ok.error()));
  return {};
}

std::optional<std::string> read_credential(std::string_view target, std::size_t max_bytes) {
  return platform::desktop::read_credential(target, max_bytes);
}

std::expected<void, std::string> delete_credential(std::string_view target, std::string_view label) {
  if (auto ok = platform::desktop::delete_credential(target); !ok)
    return std::unexpected(credential_remove_failed(label, ok.error()));
  return {};
}

std::vector<std::string> credential_targets(std::string_view prefix) {
  auto targets = platform::desktop::list_credentials(prefix);
  return targets ? std::move(*targets) : std::vector<std::string>{};
}

}  // namespace tarnwick::join
