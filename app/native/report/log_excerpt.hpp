#pragma once
// The parts of a log a problem report carries, read in pieces so that a log
// of any size costs little memory: its first and last lines, and for DayZ's
// newest log the diagnosis of the whole log and an excerpt.
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game_logs/diagnosis.hpp"
#include "platform/dir_listing.hpp"

namespace tarnwick::report {

inline constexpr std::size_t kExcerptHeadLines = 12;
inline constexpr std::size_t kExcerptTailLines = 120;
inline constexpr std::size_t kAppLogLines = 300;
// A longer line is cut to this many bytes and the rest of it dropped: no log
// line worth reading is that long, and holding it whole could take any amount
// of memory.
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;
inline constexpr std::size_t kReadPiece = 64 * 1024;

// The lines of a text that arrives in pieces (bytes, invalid UTF-8 read as
// U+FFFD): a line ends at "\n", losing one "\r" right before it, and a final
// "\n" starts no line. Keeps the first `head` and the last `tail` lines, and
// hands every run of whole lines, as text, to `on_text`.
class LineWindow {
 public:
  LineWindow(std::size_t head, std::size_t tail, std::function<void(std::string_view text)> on_text = {});
  void feed(std::string_view bytes);
  // The last line, when the text doesn't end with a line feed.
  void finish();

  const std::vector<std::string>& head() const { return head_; }
  const std::deque<std::string>& tail() const { return tail_; }

 private:
  void take_lines(std::string_view bytes);

  std::size_t head_max_, tail_max_;
  std::function<void(std::string_view)> on_text_;
  std::string carry_;      // the start of a line whose end hasn't come yet
  bool overlong_ = false;  // dropping the rest of a line cut to kMaxLineBytes
  std::vector<std::string> head_;
  std::deque<std::string> tail_;
};

// The diagnosis of a log that arrives as runs of whole lines: the same card
// `analyse_rpt` gives for the whole text.
class RunningDiagnosis {
 public:
  void feed(std::string_view text);
  const std::optional<game_logs::Diagnosis>& result() const { return found_ ? found_ : set_aside_; }

 private:
  std::optional<game_logs::Diagnosis> found_;
  std::optional<game_logs::Diagnosis> set_aside_;
};

// The newest of DayZ's logs in a folder's listing: the entry (not a folder)
// whose name ends in ".rpt" in any letter case with the latest last-write
// time; of equal times, the one listed later.
std::optional<std::filesystem::path> newest_rpt_file(const std::filesystem::path& folder,
                                                     std::span<const platform::DirEntry> listing);
std::optional<std::filesystem::path> newest_rpt_file(const std::filesystem::path& folder);

struct DayzLogExcerpt {
  std::string excerpt;  // the file's name, its first 12 lines, "…", its last 120 lines
  std::optional<game_logs::Diagnosis> diagnosis;
};

// The excerpt of one log given in pieces, with the name it is shown under.
class DayzLogReader {
 public:
  DayzLogReader();
  DayzLogReader(const DayzLogReader&) = delete;
  DayzLogReader& operator=(const DayzLogReader&) = delete;
  void feed(std::string_view bytes) { window_.feed(bytes); }
  DayzLogExcerpt finish(std::string_view file_name);

 private:
  RunningDiagnosis diagnosis_;
  LineWindow window_;
};

// Reads the file; nothing when it can't be read.
std::optional<DayzLogExcerpt> read_dayz_log(const std::filesystem::path& file);

// The last `lines` lines of a file joined with "\n"; nothing when it can't
// be read.
std::optional<std::string> read_log_tail(const std::filesystem::path& file, std::size_t lines);

}  // namespace tarnwick::report
