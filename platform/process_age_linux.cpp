#include "platform/process_age.hpp"

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/fs.hpp"

namespace platform {

std::optional<std::chrono::nanoseconds> process_age() {
  // Field 22 of /proc/self/stat is the start time in clock ticks after boot.
  // The command name (field 2) may hold spaces and parentheses, so count
  // fields from the last ')'.
  auto stat = read_file("/proc/self/stat", 1 << 16);
  if (!stat) return std::nullopt;
  auto close = stat->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::size_t pos = close + 1;
  for (int field = 3; field <= 22; ++field) {
    while (pos < stat->size() && (*stat)[pos] == ' ') ++pos;
    if (field == 22) break;
    while (pos < stat->size() && (*stat)[pos] != ' ') ++pos;
  }
  if (pos >= stat->size()) return std::nullopt;
  char* end = nullptr;
  unsigned long long ticks = std::strtoull(stat->c_str() + pos, &end, 10);
  if (end == stat->c_str() + pos) return std::nullopt;
  long hz = ::sysconf(_SC_CLK_TCK);
  if (hz <= 0) return std::nullopt;

  timespec now{};
  if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
  auto boot_now = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  auto started = std::chrono::nanoseconds(static_cast<long long>(ticks) * (1'000'000'000LL / hz));
  if (boot_now < started) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(boot_now - started);
}

}  // namespace platform
