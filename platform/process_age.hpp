#pragma once
#include <chrono>
#include <optional>

namespace platform {

// Time since the kernel created this process, or nullopt when it cannot be
// read. Resolution is the kernel's clock tick (10 ms on most systems).
std::optional<std::chrono::nanoseconds> process_age();

}  // namespace platform
