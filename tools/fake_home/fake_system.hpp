#pragma once
// The application's view of the machine, pointed at a fake home and a fixed
// process list (for the application's own tests).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "steam/local_system.hpp"

namespace tarnwick::fake {

// The user the fake system's own processes run as.
inline constexpr std::uint32_t kFakeUserId = 1000;

inline LocalSystem fake_system(const std::filesystem::path& home,
                               std::vector<platform::ProcessEntry> processes = {},
                               std::string user = "bob") {
  return LocalSystem{home, std::move(user), [processes] { return processes; }, kFakeUserId};
}

}  // namespace tarnwick::fake
