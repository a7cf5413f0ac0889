#pragma once
// The application's settings for developers and testers: environment
// variables named TARNWICK_*, each also accepted under the older prefix
// VESTREL_. Nothing is cached; every call reads the environment again.
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The value as text. A value that is not valid UTF-8 counts as absent, and
// then the VESTREL_ name is tried.
std::optional<std::string> env_setting(std::string_view name);

// The raw value, for settings where only presence matters: a set TARNWICK_
// variable wins whatever its bytes.
std::optional<std::string> env_setting_os(std::string_view name);

// Test mode: TARNWICK_DRY_RUN is exactly "1" or "true".
bool dry_run_enabled();

}  // namespace tarnwick
