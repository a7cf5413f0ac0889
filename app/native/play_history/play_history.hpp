#pragma once
// The player's history of use, read back from DayZ's logs: every log's head
// names the mods the game loaded and the server it joined. What was read of
// each log is remembered in "rpt-history.json" in the cache folder, so a log
// is read once until its time or size changes; an answer is reused for 60 s.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mods/mods_state.hpp"
#include "platform/dir_listing.hpp"
#include "play_history/history_cache.hpp"
#include "play_history/mod_entry.hpp"
#include "play_history/mods_history.hpp"
#include "shell/dispatch.hpp"

namespace tarnwick::play_history {

inline constexpr std::size_t kLogHeadBytes = 16384;
inline constexpr std::size_t kMaxServers = 200;
inline constexpr std::chrono::seconds kHistoryFresh{60};

// How the logs are reached; tests count the reads.
struct LogAccess {
  std::function<std::optional<std::vector<platform::DirEntry>>(const std::filesystem::path&)> list =
      platform::list_dir;
  // The first kLogHeadBytes of a log.
  std::function<std::optional<std::string>(const std::filesystem::path&)> read_head = read_log_head;
  Canonicalise canonical;  // none: entries are never looked up on disk

  static std::optional<std::string> read_log_head(const std::filesystem::path& path);
};

// A log's time as the cache keeps it: ms since 1970, 0 before.
std::uint64_t log_time_ms(platform::FileTime t);

ModsHistory scan_rpt_history(const std::filesystem::path& log_folder, const std::filesystem::path& cache_file,
                             const NamesMap& names, const LogAccess& access);

// The history, from memory when read less than 60 s ago. Names come from the
// mods scan's cache, or from the mods' own files when no scan named any.
ModsHistory read_mods_history(mods::ModsState& state, const std::optional<std::filesystem::path>& log_folder,
                              const std::filesystem::path& cache_file,
                              std::span<const std::filesystem::path> libraries, const LogAccess& access);

Answer mods_history_command(const CallContext& ctx);

}  // namespace tarnwick::play_history
