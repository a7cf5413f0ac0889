#pragma once
// DayZ's window size in its settings file DayZ.cfg: what it saved, whether
// that fits on a screen, the sizes offered, and writing a chosen size.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "steam/local_system.hpp"
#include "platform/desktop/monitors.hpp"

namespace tarnwick {

class App;

// One screen's whole area in physical pixels of the virtual desktop, as the
// desktop shell reports it.
using MonitorRect = platform::desktop::MonitorArea;

struct WindowRect {
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  bool operator==(const WindowRect&) const = default;
};

struct SizeChoice {
  std::uint32_t width = 0, height = 0;
  std::string label;
  bool operator==(const SizeChoice&) const = default;
};

struct WindowInfo {
  std::optional<WindowRect> saved;
  bool fits = true;
  std::vector<SizeChoice> choices;
};

nlohmann::ordered_json to_json(const WindowRect& r);
nlohmann::ordered_json to_json(const WindowInfo& w);

// DayZ's Documents folder. DayZ runs under Proton, so this is the one inside
// the game's Wine prefix, in the Steam library that holds DayZ:
// steamapps/compatdata/221100/pfx/drive_c/users/steamuser/Documents. Nothing
// when DayZ is in no library.
std::optional<std::filesystem::path> documents_folder(const LocalSystem& sys);
std::optional<std::filesystem::path> dayz_cfg_path(const LocalSystem& sys);

// The monitor list from the windowing layer's two answers: the primary
// monitor first (when there is one), then every other rectangle not listed
// yet. An error of either answer is the result.
std::expected<std::vector<MonitorRect>, std::string> monitor_list(
    const std::expected<std::optional<MonitorRect>, std::string>& primary,
    const std::expected<std::vector<MonitorRect>, std::string>& all);

// The monitor list of the display that shows `window`, from the shell.
std::expected<std::vector<MonitorRect>, std::string> monitor_rects(App& app, std::string_view window);

// The value of the first `key=value;` line that holds a valid signed 32-bit
// number for that key.
std::optional<std::int32_t> read_cfg_int(std::string_view text, std::string_view key);

std::vector<SizeChoice> size_choices(const std::optional<WindowRect>& saved,
                                     std::span<const MonitorRect> monitors);

// Never fails: a missing folder, file or key only leaves `saved` absent.
WindowInfo read_window_info(const LocalSystem& sys, std::span<const MonitorRect> monitors);

// Sets the four window keys, keeping each line's own ending and leaving later
// repeats of a key alone.
std::string rewrite_window_keys(std::string_view text, const WindowRect& r);

// Centres the size on the first screen that holds it and writes it into
// DayZ.cfg, after a one-time backup "DayZ.cfg.before-tarnwick".
std::expected<WindowRect, std::string> set_window_size(const LocalSystem& sys,
                                                       std::uint32_t width, std::uint32_t height,
                                                       std::span<const MonitorRect> monitors);

// Command `game_window_info`: the shell passes the monitor list it got for
// the calling window (see monitor_list); its error is the command's error.
std::expected<nlohmann::ordered_json, std::string> game_window_info(
    const std::expected<std::vector<MonitorRect>, std::string>& monitors);
// Command `game_window_set` {width, height}.
std::expected<nlohmann::ordered_json, std::string> game_window_set(
    std::uint32_t width, std::uint32_t height,
    const std::expected<std::vector<MonitorRect>, std::string>& monitors);

inline constexpr std::string_view kCloseDayzFirst =
    "Close DayZ first: it saves this file when it closes.";
inline constexpr std::string_view kNoDocuments = "Couldn't find your Documents folder.";
inline constexpr std::string_view kNoScreenFits = "That size doesn't fit on any of your screens.";
inline constexpr std::string_view kNoDayzCfg =
    "DayZ hasn't saved its settings yet. Start it once first.";

}  // namespace tarnwick
