#include "game_window/game_window.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "shell/app.hpp"
#include "steam/game_watch.hpp"
#include "steam/plain_text.hpp"
#include "steam/steam_detect.hpp"
#include "platform/create_file.hpp"
#include "platform/fs.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kBackupName = "DayZ.cfg.before-tarnwick";

struct Preset {
  std::uint32_t width, height;
};
constexpr Preset kPresets[] = {{1280, 720},  {1366, 768},  {1600, 900},
                               {1920, 1080}, {2560, 1080}, {2560, 1440},
                               {3440, 1440}, {3840, 1600}, {3840, 2160}};

bool holds(const MonitorRect& m, const WindowRect& r) {
  const std::int64_t mx = m.x, my = m.y;
  return r.x >= mx && r.y >= my &&
         std::int64_t{r.x} + r.width <= mx + m.width &&
         std::int64_t{r.y} + r.height <= my + m.height;
}

nlohmann::ordered_json to_json(const SizeChoice& c) {
  return {{"width", c.width}, {"height", c.height}, {"label", c.label}};
}

}  // namespace

nlohmann::ordered_json to_json(const WindowRect& r) {
  return {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
}

nlohmann::ordered_json to_json(const WindowInfo& w) {
  nlohmann::ordered_json choices = nlohmann::ordered_json::array();
  for (const auto& c : w.choices) choices.push_back(to_json(c));
  return {{"saved", w.saved ? to_json(*w.saved) : nlohmann::ordered_json(nullptr)},
          {"fits", w.fits},
          {"choices", std::move(choices)}};
}

std::optional<fs::path> documents_folder(const LocalSystem& sys) {
  auto user = dayz_prefix_user_folder(sys);
  if (!user) return std::nullopt;
  return *user / "Documents";
}

std::optional<fs::path> dayz_cfg_path(const LocalSystem& sys) {
  auto docs = documents_folder(sys);
  if (!docs) return std::nullopt;
  return *docs / "DayZ" / "DayZ.cfg";
}

std::expected<std::vector<MonitorRect>, std::string> monitor_list(
    const std::expected<std::optional<MonitorRect>, std::string>& primary,
    const std::expected<std::vector<MonitorRect>, std::string>& all) {
  if (!primary) return std::unexpected(primary.error());
  std::vector<MonitorRect> out;
  if (*primary) out.push_back(**primary);
  if (!all) return std::unexpected(all.error());
  for (const auto& m : *all)
    if (std::ranges::find(out, m) == out.end()) out.push_back(m);
  return out;
}

std::expected<std::vector<MonitorRect>, std::string> monitor_rects(App& app, std::string_view window) {
  auto screens = app.monitors(window);
  if (!screens) return std::unexpected(screens.error());
  return monitor_list(screens->primary, screens->all);
}

std::vector<SizeChoice> size_choices(const std::optional<WindowRect>& saved,
                                     std::span<const MonitorRect> monitors) {
  std::vector<SizeChoice> out;
  if (monitors.empty()) return out;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  for (auto p : kPresets) sizes.emplace_back(p.width, p.height);
  for (const auto& m : monitors) sizes.emplace_back(m.width, m.height);
  if (saved) sizes.emplace_back(saved->width, saved->height);
  std::ranges::sort(sizes);
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());

  const MonitorRect& main = monitors.front();
  for (auto [w, h] : sizes) {
    const bool on_some_screen = std::ranges::any_of(
        monitors, [&](const MonitorRect& m) { return m.width >= w && m.height >= h; });
    if (!on_some_screen) continue;
    std::string label = fmt::format("{} \u00d7 {}", w, h);
    if (w == main.width && h == main.height) label += " (fills your main screen)";
    else if (!(main.width >= w && main.height >= h)) label += " (on another screen)";
    out.push_back({w, h, std::move(label)});
  }
  return out;
}

WindowInfo read_window_info(const LocalSystem& sys, std::span<const MonitorRect> monitors) {
  WindowInfo info;
  std::optional<std::string> text;
  if (auto path = dayz_cfg_path(sys)) text = read_utf8_file(*path);
  if (text) {
    auto x = read_cfg_int(*text, "WinX");
    auto y = read_cfg_int(*text, "WinY");
    auto w = read_cfg_int(*text, "WindowWidth");
    auto h = read_cfg_int(*text, "WindowHeight");
    if (x && y && w && h && *w >= 0 && *h >= 0)
      info.saved = WindowRect{*x, *y, static_cast<std::uint32_t>(*w), static_cast<std::uint32_t>(*h)};
  }
  if (info.saved)
    info.fits = std::ranges::any_of(monitors, [&](const MonitorRect& m) { return holds(m, *info.saved); });
  info.choices = size_choices(info.saved, monitors);
  return info;
}

std::expected<WindowRect, std::string> set_window_size(const LocalSystem& sys,
                                                       std::uint32_t width, std::uint32_t height,
                                                       std::span<const MonitorRect> monitors) {
  if (dayz_running(sys.processes ? sys.processes() : std::vector<platform::ProcessEntry>{}, sys.user_id))
    return std::unexpected(std::string(kCloseDayzFirst));
  auto docs = documents_folder(sys);
  if (!docs) return std::unexpected(std::string(kNoDocuments));
  auto screen = std::ranges::find_if(
      monitors, [&](const MonitorRect& m) { return m.width >= width && m.height >= height; });
  if (screen == monitors.end()) return std::unexpected(std::string(kNoScreenFits));
  const WindowRect rect{
      static_cast<std::int32_t>(screen->x + static_cast<std::int64_t>(screen->width - width) / 2),
      static_cast<std::int32_t>(screen->y + static_cast<std::int64_t>(screen->height - height) / 2),
      width, height};

  const fs::path cfg = *docs / "DayZ" / "DayZ.cfg";
  auto text = read_utf8_file(cfg);
  if (!text) return std::unexpected(std::string(kNoDayzCfg));
  // The backup holds the very bytes read above and is created only when
  // nothing is there yet, so a second change never replaces it.
  auto backup = platform::create_file_exclusive(cfg.parent_path() / kBackupName, *text);
  if (!backup) return std::unexpected(fmt::format("Couldn't back up DayZ.cfg: {}", backup.error()));
  if (auto w = platform::write_file_atomic(cfg, rewrite_window_keys(*text, rect)); !w)
    return std::unexpected(fmt::format("Couldn't save DayZ.cfg: {}", w.error()));
  return rect;
}

std::expected<nlohmann::ordered_json, std::string> game_window_info(
    const std::expected<std::vector<MonitorRect>, std::string>& monitors) {
  if (!monitors) return std::unexpected(monitors.error());
  return to_json(read_window_info(local_system(), *monitors));
}

std::expected<nlohmann::ordered_json, std::string> game_window_set(
    std::uint32_t width, std::uint32_t height,
    const std::expected<std::vector<MonitorRect>, std::string>& monitors) {
  if (!monitors) return std::unexpected(monitors.error());
  auto rect = set_window_size(local_system(), width, height, *monitors);
  if (!rect) return std::unexpected(rect.error());
  return to_json(*rect);
}

}  // namespace tarnwick
