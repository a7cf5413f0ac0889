#include "server_clock.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include <fmt/format.h>

namespace tarnwick::fake {
namespace {

constexpr double kDay = 24 * 60;
// More stretches than this only go round the day again: enough for days of
// a stand-in's life at any speed DayZ allows.
constexpr int kMostStretches = 100000;

std::optional<double> number(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// "H:MM" or "HH:MM" as a minute of the day.
std::optional<int> time_of_day(std::string_view word) {
  const auto colon = word.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 2 || word.size() != colon + 3) return std::nullopt;
  int hours = 0, minutes = 0;
  for (char c : word.substr(0, colon)) {
    if (c < '0' || c > '9') return std::nullopt;
    hours = hours * 10 + (c - '0');
  }
  for (char c : word.substr(colon + 1)) {
    if (c < '0' || c > '9') return std::nullopt;
    minutes = minutes * 10 + (c - '0');
  }
  if (hours > 23 || minutes > 59) return std::nullopt;
  return hours * 60 + minutes;
}

std::vector<std::string_view> words_of(std::string_view keywords) {
  std::vector<std::string_view> words;
  for (std::size_t start = 0;;) {
    const auto comma = keywords.find(',', start);
    words.push_back(keywords.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return words;
    start = comma + 1;
  }
}

}  // namespace

double run_clock(double minute, double seconds, double etm, double entm) {
  minute = std::fmod(std::fmod(minute, kDay) + kDay, kDay);
  // A whole in-game day takes as long from any minute of it: a clock that
  // held long ago skips the days between.
  if (etm > 0 && entm > 0 && seconds > 0) {
    const double day_speed = etm / 60.0, night_speed = etm * entm / 60.0;
    seconds = std::fmod(seconds, (kNightBegins - kDayBegins) / day_speed + (kDay - kNightBegins + kDayBegins) / night_speed);
  }
  for (int k = 0; k < kMostStretches && seconds > 0; ++k) {
    const bool night = minute < kDayBegins || minute >= kNightBegins;
    const double speed = etm * (night ? entm : 1.0) / 60.0;  // in-game minutes per real second
    if (speed <= 0) break;
    const double edge = minute < kDayBegins ? kDayBegins : minute < kNightBegins ? kNightBegins : kDay;
    const double needed = (edge - minute) / speed;
    if (needed > seconds) return minute + seconds * speed;
    seconds -= needed;
    minute = edge == kDay ? 0 : edge;
  }
  return minute;
}

std::string keywords_after(std::string_view keywords, double seconds) {
  double etm = 1, entm = 1;
  std::optional<std::size_t> clock_word;
  auto words = words_of(keywords);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto w = words[i];
    if (w.starts_with("entm")) {
      if (auto v = number(w.substr(4))) entm = *v;
    } else if (w.starts_with("etm")) {
      if (auto v = number(w.substr(3))) etm = *v;
    } else if (!clock_word && time_of_day(w)) {
      clock_word = i;
    }
  }
  if (!clock_word) return std::string(keywords);
  const int now = static_cast<int>(run_clock(*time_of_day(words[*clock_word]), seconds, etm, entm));
  // Written as the server wrote it: hours padded to two digits or not.
  const bool padded = words[*clock_word].find(':') == 2;
  const std::string moved =
      padded ? fmt::format("{:02}:{:02}", now / 60, now % 60) : fmt::format("{}:{:02}", now / 60, now % 60);
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) out += ',';
    out += i == *clock_word ? std::string_view(moved) : words[i];
  }
  return out;
}

std::string keywords_since(std::string_view keywords, double held_at, std::chrono::system_clock::time_point now) {
  const double seconds = std::chrono::duration<double>(now.time_since_epoch()).count() - held_at;
  return keywords_after(keywords, std::max(0.0, seconds));
}

std::string ServerClock::keywords_at(std::string_view keywords, Clock::time_point at) {
  if (!started_) {
    started_ = true;
    start_ = at;
  }
  return keywords_after(keywords, std::chrono::duration<double>(at - start_).count());
}

}  // namespace tarnwick::fake
