#pragma once
// A fresh folder per test under the system's temporary folder, removed at
// the end of the test.
#include <filesystem>
#include <random>

#include <fmt/format.h>

namespace platform::testing {

struct ScratchDir {
  std::filesystem::path path;
  ScratchDir() {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() / fmt::format("tarnwick-test-{:08x}{:08x}", rd(), rd());
    std::filesystem::create_directories(path);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
};

}  // namespace platform::testing
