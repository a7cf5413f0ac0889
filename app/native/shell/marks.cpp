#include "shell/marks.hpp"

#include <charconv>

#include <nlohmann/json.hpp>

#include "platform/process_age.hpp"

namespace tarnwick {
namespace {

constexpr std::uint32_t kFixtureMax = 50'000;

}  // namespace

StartupTimer::StartupTimer()
    : clock_([] { return std::chrono::steady_clock::now(); }),
      origin_(clock_()),
      process_age_(platform::process_age().value_or(std::chrono::nanoseconds{0})) {}

StartupTimer::StartupTimer(std::chrono::nanoseconds process_age, Clock clock)
    : clock_(std::move(clock)), origin_(clock_()), process_age_(process_age) {}

double StartupTimer::mark(std::string_view name) {
  auto d = process_age_ + std::chrono::duration_cast<std::chrono::nanoseconds>(clock_() - origin_);
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(d);
  auto nanos = (d - secs).count();
  double ms = (static_cast<double>(secs.count()) + static_cast<double>(nanos) / 1e9) * 1000.0;

  std::lock_guard lock(mutex_);
  for (const auto& m : marks_)
    if (m.name == name) return m.ms;
  marks_.push_back({std::string(name), ms});
  return ms;
}

std::vector<StartupMark> StartupTimer::marks() const {
  std::lock_guard lock(mutex_);
  return marks_;
}

std::string measure_file_json(const std::vector<StartupMark>& marks) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& m : marks) {
    nlohmann::ordered_json one;
    one["name"] = m.name;
    one["ms"] = m.ms;
    list.push_back(std::move(one));
  }
  nlohmann::ordered_json doc;
  doc["marks"] = std::move(list);
  return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<std::uint32_t> parse_u32_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> fixture_count_from(const std::optional<std::string>& measure,
                                                const std::optional<std::string>& fixture) {
  if (!measure || !fixture) return std::nullopt;
  auto n = parse_u32_decimal(*fixture);
  if (!n || *n < 1 || *n > kFixtureMax) return std::nullopt;
  return n;
}

}  // namespace tarnwick
