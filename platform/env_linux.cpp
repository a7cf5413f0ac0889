#include "platform/env.hpp"

#include <cstdlib>

namespace platform {

std::optional<std::string> get_env(std::string_view name) {
  const std::string key(name);
  if (const char* v = std::getenv(key.c_str())) return std::string(v);
  return std::nullopt;
}

}  // namespace platform
