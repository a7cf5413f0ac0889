#include "player_drift.hpp"

#include <algorithm>

namespace tarnwick::fake {
namespace {

// After a long quiet spell the count has long forgotten where it was: more
// moves than this change nothing but the time they take.
constexpr std::int64_t kMostMoves = 1024;

}  // namespace

int PlayerDrift::offset(const DriftSpec& spec, Clock::time_point at) {
  if (!started_) {
    started_ = true;
    moved_at_ = at;
    return offset_;
  }
  const auto every = std::chrono::milliseconds(std::max<std::uint32_t>(spec.every_ms, 1));
  const std::int64_t due = (at - moved_at_) / every;
  if (due <= 0) return offset_;
  moved_at_ += due * every;
  std::uniform_int_distribution<int> step(-kDriftStep, kDriftStep);
  const int band = spec.players;
  for (std::int64_t k = 0; k < std::min(due, kMostMoves); ++k) offset_ = std::clamp(offset_ + step(random_), -band, band);
  return offset_;
}

std::uint8_t drifted(std::uint8_t count, int offset, std::uint8_t slots) {
  const int top = std::max<int>(slots, count);
  return static_cast<std::uint8_t>(std::clamp(count + offset, 0, top));
}

}  // namespace tarnwick::fake
