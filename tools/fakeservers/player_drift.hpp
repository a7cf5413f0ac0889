#pragma once
// A server whose player count wanders, as a real one's does between two
// refreshes of a server list: a few players at a time, around its usual count.
#include <chrono>
#include <cstdint>
#include <random>

namespace tarnwick::fake {

// How a scenario server's count wanders: one move every `every_ms`, never
// farther than `players` from the scenario's count.
struct DriftSpec {
  std::uint8_t players = 0;
  std::uint32_t every_ms = 5000;
};

// The most a count moves in one go, up or down.
inline constexpr int kDriftStep = 2;

class PlayerDrift {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PlayerDrift(std::uint32_t seed) : random_(seed) {}

  // How far from the scenario's count the players are at `at`: one move for
  // each whole `every_ms` since the first time asked. Times must not go back.
  int offset(const DriftSpec& spec, Clock::time_point at);

 private:
  std::minstd_rand random_;
  int offset_ = 0;
  bool started_ = false;
  Clock::time_point moved_at_{};
};

// The count a reply carries: the scenario's count moved by the offset,
// within 0 and the server's slots.
std::uint8_t drifted(std::uint8_t count, int offset, std::uint8_t slots);

}  // namespace tarnwick::fake
