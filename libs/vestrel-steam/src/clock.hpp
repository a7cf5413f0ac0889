#pragma once
// The one clock of the helper and of the simulated Steam. Tests drive a
// manual clock so that the long waits of a download (20, 60 and 600 seconds)
// take no real time; the program uses a scaled real clock.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace vestrel_steam {

class Clock {
 public:
  using Duration = std::chrono::steady_clock::duration;
  using Instant = std::chrono::steady_clock::time_point;
  static constexpr Duration kForever = Duration::max();

  virtual ~Clock() = default;
  virtual Instant now() = 0;
  virtual void sleep_for(Duration d) = 0;
  // Waits until `ready()` holds or `d` has passed on this clock; true when
  // ready. `lock` holds the mutex that guards what `ready` reads and under
  // which `cv` is notified.
  virtual bool wait_for(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                        Duration d, const std::function<bool()>& ready) = 0;
};

// Monotonic real time, optionally running faster: with a scale of 10 a
// 60-second wait takes 6 real seconds. Scale 1 is plain real time.
class ScaledClock final : public Clock {
 public:
  explicit ScaledClock(double scale = 1.0);
  Instant now() override;
  void sleep_for(Duration d) override;
  bool wait_for(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Duration d,
                const std::function<bool()>& ready) override;

 private:
  Duration real(Duration d) const;
  double scale_;
  Instant origin_;
};

}  // namespace vestrel_steam
