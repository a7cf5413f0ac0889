#include "clock.hpp"

#include <thread>

namespace vestrel_steam {

ScaledClock::ScaledClock(double scale)
    : scale_(scale > 0 ? scale : 1.0), origin_(std::chrono::steady_clock::now()) {}

Clock::Instant ScaledClock::now() {
  auto real_elapsed = std::chrono::steady_clock::now() - origin_;
  if (scale_ == 1.0) return origin_ + real_elapsed;
  return origin_ + std::chrono::duration_cast<Duration>(
                       std::chrono::duration<double, Duration::period>(
                           static_cast<double>(real_elapsed.count()) * scale_));
}

Clock::Duration ScaledClock::real(Duration d) const {
  if (scale_ == 1.0) return d;
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double, Duration::period>(
      static_cast<double>(d.count()) / scale_));
}

void ScaledClock::sleep_for(Duration d) { std::this_thread::sleep_for(real(d)); }

bool ScaledClock::wait_for(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                           Duration d, const std::function<bool()>& ready) {
  if (d == kForever) {
    cv.wait(lock, ready);
    return true;
  }
  return cv.wait_for(lock, real(d), ready);
}

}  // namespace vestrel_steam
