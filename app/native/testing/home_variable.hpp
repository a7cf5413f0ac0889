#pragma once
// Points HOME at a test's fake home for the life of the object and puts the
// old value back after.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tarnwick::testing {

class HomeVariable {
 public:
  explicit HomeVariable(const std::filesystem::path& home) {
    if (const char* old = std::getenv("HOME")) old_ = old;
    ::setenv("HOME", home.c_str(), 1);
  }
  ~HomeVariable() {
    if (old_) ::setenv("HOME", old_->c_str(), 1);
    else ::unsetenv("HOME");
  }
  HomeVariable(const HomeVariable&) = delete;
  HomeVariable& operator=(const HomeVariable&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace tarnwick::testing
