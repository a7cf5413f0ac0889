#pragma once
// The head of a DayZ log (.rpt): its first lines repeat the command line the
// game was started with, which tells which mods it loaded and which server it
// was sent to. Pure text rules; which files to read is the caller's choice.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::game_logs {

// What one log's head says about its start.
struct RptHead {
  std::vector<std::string> mods;       // the "-mod=" entries in order, each as written
  std::optional<std::string> connect;  // "-connect=", completed with "-port=" when it has no port
  bool operator==(const RptHead&) const = default;
};

// Only this many lines at the start of a log are looked at for the command line.
inline constexpr std::size_t kHeadLines = 12;

// Reads "-mod=", "-connect=" and "-port=" where each first begins an argument
// of a command-line line ("==" lines among the first kHeadLines), in the
// form Proton writes the line and in the form with each value quoted whole.
// Never fails: text without a command line gives an empty head.
RptHead parse_dayz_command_line(std::string_view text);

// The longest leading run of ASCII letters and digits.
std::string take_alnum(std::string_view text);
// The longest leading run without Unicode white space or '"'.
std::string take_until_space_or_quote(std::string_view text);
// The longest leading run of ASCII digits.
std::string take_digits(std::string_view text);

// The lines of a log, one at a time: each ends at a line feed, which it loses
// with a carriage return right before it; a final line feed starts no line.
class RptLines {
 public:
  explicit RptLines(std::string_view text) : rest_(text) {}
  bool next(std::string_view& line);

 private:
  std::string_view rest_;
  bool done_ = false;
};

}  // namespace tarnwick::game_logs
