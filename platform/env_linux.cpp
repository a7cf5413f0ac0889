#include "platform/env.hpp"

#include <cstdlib>

namespace platform {

std::optional<std::string> get_env(std::string_view name) {
  const std::string key(name);
  if (const char* v = std::getenv(key.c_str())) return std::string(v);
  return std::nullopt;
}

void set_env(std::string_view name, std::string_view value) {
  ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

void unset_env(std::string_view name) { ::unsetenv(std::string(name).c_str()); }

ScopedEnv::ScopedEnv(std::initializer_list<std::pair<std::string_view, std::string_view>> vars) {
  for (auto [name, value] : vars) {
    if (get_env(name)) continue;
    set_env(name, value);
    added_.emplace_back(name);
  }
}

ScopedEnv::~ScopedEnv() {
  for (const auto& name : added_) unset_env(name);
}

}  // namespace platform
