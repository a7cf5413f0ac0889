#include "shell/env.hpp"

#include "platform/env.hpp"
#include "platform/text.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view kPrefix = "TARNWICK_";
constexpr std::string_view kOldPrefix = "VESTREL_";

std::optional<std::string> old_name(std::string_view name) {
  if (!name.starts_with(kPrefix)) return std::nullopt;
  return std::string(kOldPrefix) + std::string(name.substr(kPrefix.size()));
}

std::optional<std::string> as_text(std::optional<std::string> raw) {
  if (raw && platform::is_valid_utf8(*raw)) return raw;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> env_setting(std::string_view name) {
  if (auto v = as_text(platform::get_env(name))) return v;
  if (auto second = old_name(name)) return as_text(platform::get_env(*second));
  return std::nullopt;
}

std::optional<std::string> env_setting_os(std::string_view name) {
  if (auto v = platform::get_env(name)) return v;
  if (auto second = old_name(name)) return platform::get_env(*second);
  return std::nullopt;
}

bool dry_run_enabled() {
  auto v = env_setting("TARNWICK_DRY_RUN");
  return v && (*v == "1" || *v == "true");
}

}  // namespace tarnwick
