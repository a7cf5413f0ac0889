#pragma once
// The screens of the desktop, as the windowing layer reports them.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace platform::desktop {

// One screen's whole area (not its work area) in physical pixels of the
// virtual desktop.
struct MonitorArea {
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  bool operator==(const MonitorArea&) const = default;
};

struct Monitors {
  std::optional<MonitorArea> primary;  // none when the system names no primary screen
  std::vector<MonitorArea> all;        // in the system's order, the primary among them
};

// Main thread, once the windowing layer is up. An error when there is no
// display to ask.
std::expected<Monitors, std::string> query_monitors();

}  // namespace platform::desktop
