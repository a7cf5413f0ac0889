#pragma once
// "rpt-history.json": what was read of each DayZ log, so that a log is read
// only once until its time or size changes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "game_logs/rpt_head.hpp"

namespace tarnwick::play_history {

inline constexpr std::string_view kHistoryCacheFile = "rpt-history.json";

struct CachedRpt {
  std::uint64_t mtime = 0;  // ms since 1970 (0 before)
  std::uint64_t len = 0;    // bytes
  game_logs::RptHead head;
  bool operator==(const CachedRpt&) const = default;
};
// By the log's file name as the folder listing gives it.
using RptCache = std::unordered_map<std::string, CachedRpt>;

// {"<name>": {"mtime": n, "len": n, "head": {"mods": [text], "connect": text or null}}};
// "connect" may be left out. Nothing when the text is not that: one bad
// entry spoils the file, which is then read afresh from the logs.
std::optional<RptCache> parse_rpt_cache(std::string_view text);
std::string rpt_cache_text(const RptCache& cache);

}  // namespace tarnwick::play_history
