#pragma once
// Where DayZ writes its logs and how the readers after a join reach them: the
// folder, its listing and each file's text, with the rules shared by every
// reader (which entries are logs at all, how far back a time window reaches).
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dir_listing.hpp"
#include "steam/local_system.hpp"

namespace tarnwick::game_logs {

// A larger log is left alone: every reader reads a log whole.
inline constexpr std::uint64_t kMaxRptBytes = 64ull * 1024 * 1024;

// DayZ's log folder. DayZ runs under Proton, so it is the AppData/Local/DayZ
// folder of the game's Wine prefix in the library that holds DayZ. When
// LOCALAPPDATA names an existing folder, that folder's "DayZ" is used
// instead, as on Windows. Nothing when the folder doesn't exist; nothing is
// created.
std::optional<std::filesystem::path> dayz_log_dir(const LocalSystem& sys,
                                                  const std::optional<std::string>& local_app_data);
std::optional<std::filesystem::path> dayz_log_dir();

// What the readers take from the machine; tests hand in their own listing
// (file times can't all be set on disk) and their own reads.
struct RptSource {
  std::optional<std::filesystem::path> folder;  // DayZ's log folder, if found
  std::function<std::optional<std::vector<platform::DirEntry>>(const std::filesystem::path&)> list;
  // A file's bytes; nothing when it can't be read or is above kMaxRptBytes.
  std::function<std::optional<std::string>(const std::filesystem::path&)> read;
};
RptSource system_rpt_source();

// A listing entry named as one of DayZ's logs: not a folder, a name ending in
// ".rpt" in any letter case.
bool is_rpt_file(const platform::DirEntry& entry);
// One of those a reader reads whole: at most kMaxRptBytes.
bool is_rpt_candidate(const platform::DirEntry& entry);

// The log's bytes as text, invalid UTF-8 replaced by U+FFFD.
std::string rpt_text(std::string_view bytes);

// The earliest file time a reader looks at: `window` before the launch at
// `since_ms` (milliseconds since 1970), never before 1970. A launch time too
// far ahead for file times is an error.
std::expected<platform::FileTime, std::string> log_cut_off(std::uint64_t since_ms, std::chrono::milliseconds window);

// "ip:gamePort", the address the launch put on DayZ's command line (before
// its query port).
std::string server_address(std::string_view ip, std::uint16_t game_port);

// The log belongs to the server: its connect address is the server address,
// exactly, or that followed by ':' (and the query port).
bool connect_is_server(std::string_view connect, std::string_view server);

inline constexpr std::string_view kLaunchTimeOutOfRange = "That launch time is too far in the future.";

}  // namespace tarnwick::game_logs
