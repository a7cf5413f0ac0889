#pragma once
// Start-up marks: named times in milliseconds since the process was created,
// the first value per name kept. In measurement mode (TARNWICK_MEASURE)
// every mark rewrites the measure file, and the mark "list" ends the
// application 50 ms later with exit code 0.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick {

struct StartupMark {
  std::string name;
  double ms = 0;
};

class StartupTimer {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Reads the monotonic clock and the process's age now.
  StartupTimer();
  // `process_age`: time from the process's creation to this moment.
  StartupTimer(std::chrono::nanoseconds process_age, Clock clock);

  // The milliseconds of `name`: recorded now, or the value of its first record.
  double mark(std::string_view name);
  std::vector<StartupMark> marks() const;

 private:
  Clock clock_;
  std::chrono::steady_clock::time_point origin_;
  std::chrono::nanoseconds process_age_;
  mutable std::mutex mutex_;
  std::vector<StartupMark> marks_;
};

// {"marks":[{"name":…,"ms":…},…]} without white space.
std::string measure_file_json(const std::vector<StartupMark>& marks);

// An unsigned 32-bit decimal: an optional single "+", then digits only.
std::optional<std::uint32_t> parse_u32_decimal(std::string_view text);

// The size of the synthetic server list: only in measurement mode (`measure`
// present, whatever its value), TARNWICK_FIXTURE from 1 to 50,000.
std::optional<std::uint32_t> fixture_count_from(const std::optional<std::string>& measure,
                                                const std::optional<std::string>& fixture);

}  // namespace tarnwick
