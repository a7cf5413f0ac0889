#pragma once
// A DayZ log folder made of a listing and file texts, for the readers that
// choose logs by their times (times a real file system won't let a test set).
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "game_logs/log_folder.hpp"

namespace tarnwick::game_logs::testing {

inline platform::FileTime at_ms(std::int64_t ms) { return platform::FileTime(std::chrono::milliseconds(ms)); }

// A moment of launch, in milliseconds since 1970.
inline constexpr std::uint64_t kSince = 1'764'614'530'000;

// A log's head as DayZ writes it under Proton, started with `args`, then `lines`.
inline std::string rpt(std::string_view args, std::string_view lines = "") {
  return std::string(
             "=====================================================================\r\n"
             "== Z:\\home\\sam\\.local\\share\\Steam\\steamapps\\common\\DayZ\\DayZ_x64.exe\r\n"
             "== \"Z:\\home\\sam\\.local\\share\\Steam\\steamapps\\common\\DayZ\\DayZ_x64.exe\" ") +
         std::string(args) +
         "\r\n=====================================================================\r\n"
         "Exe timestamp: 2026/11/20 09:12:44\r\n"
         "Current time:  2026/12/01 18:42:10\r\n"
         "\r\n"
         "Type: Public\r\n"
         "Build: Stable\r\n"
         "Version: 1.26.159040\r\n"
         "\r\n" +
         std::string(lines);
}

struct FakeLogs {
  std::vector<platform::DirEntry> entries;
  std::map<std::string, std::string> texts;  // a name without text can't be read
  bool listable = true;

  // A file made at `created_ms` and last written at `modified_ms` (both
  // relative to kSince).
  void add(std::string name, std::string text, std::int64_t created_ms, std::int64_t modified_ms) {
    const auto base = static_cast<std::int64_t>(kSince);
    entries.push_back({name, false, text.size(), at_ms(base + created_ms), at_ms(base + modified_ms)});
    texts[std::move(name)] = std::move(text);
  }

  RptSource source() const {
    return RptSource{
        std::filesystem::path("/logs"),
        [this](const std::filesystem::path& folder) -> std::optional<std::vector<platform::DirEntry>> {
          if (!listable || folder != "/logs") return std::nullopt;
          return entries;
        },
        [this](const std::filesystem::path& path) -> std::optional<std::string> {
          auto it = texts.find(path.filename().string());
          if (path.parent_path() != "/logs" || it == texts.end()) return std::nullopt;
          return it->second;
        }};
  }
};

}  // namespace tarnwick::game_logs::testing
