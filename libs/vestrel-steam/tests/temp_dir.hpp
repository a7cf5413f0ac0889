#pragma once
// A fresh folder per test under the system's temporary folder, removed at
// the end of the test.
#include <filesystem>
#include <random>
#include <system_error>

#include <fmt/format.h>

namespace vestrel_steam::testing {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() / fmt::format("tarnwick-steam-test-{:08x}{:08x}", rd(), rd());
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

}  // namespace vestrel_steam::testing
