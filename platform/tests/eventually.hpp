#pragma once
// Waiting in tests for what another thread or process does: the wait ends
// when it happens, and gives up only where a hang is the reason. A loaded
// machine may take seconds for what takes milliseconds alone.
#include <chrono>
#include <thread>

namespace platform::testing {

inline constexpr std::chrono::seconds kHang{120};

// Polls `holds` until it answers true (true) or `kHang` passes (false).
template <typename Predicate>
bool eventually(Predicate&& holds) {
  const auto deadline = std::chrono::steady_clock::now() + kHang;
  for (;;) {
    if (holds()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace platform::testing
