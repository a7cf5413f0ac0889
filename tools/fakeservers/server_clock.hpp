#pragma once
// A server's in-game clock, running on as a DayZ server's does: its keywords
// carry the time of day ("14:05") and the two speeds, "etm" (by day, in-game
// seconds per real second: serverTimeAcceleration) and "entm" (the night's
// extra factor over etm: serverNightTimeAcceleration).
#include <chrono>
#include <string>
#include <string_view>

namespace tarnwick::fake {

// Where DayZ's day lies for this purpose; the real edges move with the map
// and the season, which a stand-in needn't follow.
inline constexpr double kDayBegins = 6 * 60;
inline constexpr double kNightBegins = 20 * 60;

// The in-game minute of the day (0 to under 1440) `seconds` real seconds
// after `minute`, with the day's speed `etm` and the night's factor `entm`.
double run_clock(double minute, double seconds, double etm, double entm);

// The keywords with their time of day moved on by `seconds` of real time at
// their own speeds (etm 1 and entm 1 where they name none); keywords without
// a time of day come back as they are.
std::string keywords_after(std::string_view keywords, double seconds);

// The keywords as they read at `now` when their time of day held at
// `held_at` (Unix seconds); a moment before `held_at` reads it unchanged.
std::string keywords_since(std::string_view keywords, double held_at, std::chrono::system_clock::time_point now);

// One server's clock, started at the first answer.
class ServerClock {
 public:
  using Clock = std::chrono::steady_clock;
  using WallClock = std::chrono::system_clock;
  std::string keywords_at(std::string_view keywords, Clock::time_point at);

 private:
  bool started_ = false;
  Clock::time_point start_{};
};

}  // namespace tarnwick::fake
