#include "platform/desktop/monitors.hpp"

#include <gtk/gtk.h>

#include <algorithm>

namespace platform::desktop {
namespace {

// GDK gives positions and sizes in its scaled units; a screen at scale 2
// holds twice as many physical pixels each way.
MonitorArea area_of(GdkMonitor* monitor) {
  GdkRectangle r{};
  gdk_monitor_get_geometry(monitor, &r);
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  return MonitorArea{r.x * scale, r.y * scale, static_cast<std::uint32_t>(std::max(0, r.width) * scale),
                     static_cast<std::uint32_t>(std::max(0, r.height) * scale)};
}

}  // namespace

std::expected<Monitors, std::string> query_monitors() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::unexpected(std::string("no display to list the screens of"));
  Monitors out;
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) out.primary = area_of(primary);
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i)
    if (GdkMonitor* m = gdk_display_get_monitor(display, i)) out.all.push_back(area_of(m));
  return out;
}

}  // namespace platform::desktop
