#include "join/credentials.hpp"

#include <fmt/format.h>

#include "platform/desktop/credentials.hpp"

namespace tarnwick::join {

// The texts name Windows, as the player reads them on every system.
std::expected<void, std::string> write_credential(std::string_view target, std::string_view secret,
                                                  std::string_view label) {
  if (auto ok = platform::desktop::write_credential(target, secret); !ok)
    return std::unexpected(fmt::format("Windows couldn't save the {}: {}", label, ok.error()));
  return {};
}

std::optional<std::string> read_credential(std::string_view target, std::size_t max_bytes) {
  return platform::desktop::read_credential(target, max_bytes);
}

std::expected<void, std::string> delete_credential(std::string_view target, std::string_view label) {
  if (auto ok = platform::desktop::delete_credential(target); !ok)
    return std::unexpected(fmt::format("Windows couldn't remove the {}: {}", label, ok.error()));
  return {};
}

std::vector<std::string> credential_targets(std::string_view prefix) {
  auto targets = platform::desktop::list_credentials(prefix);
  return targets ? std::move(*targets) : std::vector<std::string>{};
}

}  // namespace tarnwick::join
