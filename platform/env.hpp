#pragma once
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// One variable of the process environment as the OS holds it (raw bytes).
std::optional<std::string> get_env(std::string_view name);

// Sets or removes one variable of this process's own environment (children
// started afterwards inherit it).
void set_env(std::string_view name, std::string_view value);
void unset_env(std::string_view name);

// Adds variables to this process's environment for as long as it lives; a
// variable already set keeps its own value. At its end the environment is as it
// was. For the main thread while no other thread reads or changes the
// environment (the C library's environment is not safe across threads).
class ScopedEnv {
 public:
  explicit ScopedEnv(std::initializer_list<std::pair<std::string_view, std::string_view>> vars);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::vector<std::string> added_;
};

}  // namespace platform
