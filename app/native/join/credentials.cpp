#include "join/credentials.hpp"

#include "platform/desktop/credentials.hpp"

namespace tarnwick::join {

std::expected<void, std::string> write_credential(std::string_view target, std::string_view secret) {
  return platform::desktop::write_credential(target, secret);
}

std::optional<std::string> read_credential(std::string_view target, std::size_t max_bytes) {
  return platform::desktop::read_credential(target, max_bytes);
}

std::expected<void, std::string> delete_credential(std::string_view target) {
  return platform::desktop::delete_credential(target);
}

std::vector<std::string> credential_targets(std::string_view prefix) {
  auto targets = platform::desktop::list_credentials(prefix);
  return targets ? std::move(*targets) : std::vector<std::string>{};
}

}  // namespace tarnwick::join
