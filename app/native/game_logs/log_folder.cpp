/*
 * Locates DayZ's log folder and holds the rules the log readers share: which entries count, how
 * far back to look and when a logged address means a given server. The folder is looked up when a
 * source is built and stays fixed in it, while listing and reading go to the disk at each call.
 */
#include "game_logs/log_folder.hpp"

#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/text.hpp"
#include "steam/plain_text.hpp"
#include "steam/steam_detect.hpp"

namespace tarnwick::game_logs {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLocalAppData = "LOCALAPPDATA";
constexpr std::string_view kDayzFolder = "DayZ";
constexpr std::string_view kRptEnding = ".rpt";

bool is_dir(const fs::path& p) {
  std::error_code ec;
  // The error code overload turns a failed lookup into false instead of an exception.
  return fs::is_directory(p, ec);  // follows links
}

}  // namespace

std::optional<fs::path> dayz_log_dir(const LocalSystem& sys, const std::optional<std::string>& local_app_data) {
  if (local_app_data && !local_app_data->empty() && is_dir(*local_app_data)) {
    fs::path dir = fs::path(*local_app_data) / kDayzFolder;
    if (is_dir(dir)) return dir;
    // Once LOCALAPPDATA names a real folder it settles the matter: the Wine prefix isn't tried,
    // even when "DayZ" is missing there.
    return std::nullopt;
  }
  auto user = dayz_prefix_user_folder(sys);
  if (!user) return std::nullopt;
  fs::path dir = *user / "AppData" / "Local" / kDayzFolder;
  if (is_dir(dir)) return dir;
  return std::nullopt;
}

std::optional<fs::path> dayz_log_dir() { return dayz_log_dir(local_system(), platform::get_env(kLocalAppData)); }

RptSource system_rpt_source() {
  return RptSource{dayz_log_dir(), &platform::list_dir,
                   [](const fs::path& p) { return platform::read_file(p, kMaxRptBytes); }};
}

bool is_rpt_file(const platform::DirEntry& entry) {
  return !entry.is_dir && ascii_lowered(platform::to_utf8_lossy(entry.name)).ends_with(kRptEnding);
}

bool is_rpt_candidate(const platform::DirEntry& entry) { return is_rpt_file(entry) && entry.size <= kMaxRptBytes; }

std::string rpt_text(std::string_view bytes) { return platform::to_utf8_lossy(bytes); }

std::expected<platform::FileTime, std::string> log_cut_off(std::uint64_t since_ms, std::chrono::milliseconds window) {
  const auto w = static_cast<std::uint64_t>(window.count());
  // Unsigned subtraction would wrap round, so a launch at 3,000 ms with a 5,000 ms window gives 0.
  const std::uint64_t ms = since_ms > w ? since_ms - w : 0;
  // The most milliseconds that still fit a signed 64-bit count of nanoseconds: 9,223,372,036,854.
  constexpr std::uint64_t kMaxMs = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 1'000'000);
  if (ms > kMaxMs) return std::unexpected(std::string(kLaunchTimeOutOfRange));
  return platform::FileTime(std::chrono::milliseconds(static_cast<std::int64_t>(ms)));
}

std::string server_address(std::string_view ip, std::uint16_t game_port) { return fmt::format("{}:{}", ip, game_port); }

// The ':' check keeps a longer port from passing as a shorter one: for server "host:230",
// "host:230:27016" matches but "host:2302" doesn't.
bool connect_is_server(std::string_view connect, std::string_view server) {
  return connect == server ||
         (connect.starts_with(server) && connect.size() > server.size() && connect[server.size()] == ':');
}

}  // namespace tarnwick::game_logs
