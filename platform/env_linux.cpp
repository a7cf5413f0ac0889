/*
 * Reads and changes the process environment through the C library, and keeps a list of the names
 * set_env_kept_here added. passed_on_environment copies the live environment and drops the entries
 * on that list.
 */
#include "platform/env.hpp"

#include <algorithm>
#include <cstdlib>

extern char** environ;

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

namespace {

// Written only before any thread runs, read afterwards.
std::vector<std::string>& kept_here() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

std::span<const std::string> env_kept_here() { return kept_here(); }

void set_env_kept_here(std::initializer_list<std::pair<std::string_view, std::string_view>> vars) {
  for (auto [name, value] : vars) {
    // A variable set to empty text counts as set too. A name given twice keeps its first value,
    // since the second round finds it already there.
    if (get_env(name)) continue;
    set_env(name, value);
    kept_here().emplace_back(name);
  }
}

std::vector<std::string> passed_on_environment() {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    // The name ends at the first '=': "A=b=c" is compared as "A". An entry without one is compared
    // whole.
    const auto name = entry.substr(0, entry.find('='));
    if (std::ranges::find(kept_here(), name) == kept_here().end()) out.emplace_back(entry);
  }
  return out;
}

}  // namespace platform
