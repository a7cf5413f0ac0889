/*
 * Builds and appends the lines of the application log. A message is masked, then cleaned and cut,
 * then joined to its time and level and written in one call. Size check, rotation and write happen
 * under one process-wide lock, and the file is opened and closed for each line, so no handle
 * outlives a rotation.
 */
#include "shell/app_log.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "shell/app.hpp"
#include "shell/app_state.hpp"
#include "platform/text.hpp"
#include "steam/plain_text.hpp"

namespace tarnwick {
namespace {

constexpr std::uintmax_t kRotateAbove = 262'143;  // 0x3FFFF
constexpr std::string_view kLogName = "tarnwick.log";
constexpr std::string_view kPreviousExtension = ".log.1";

// One lock for every append in the process: lines never interleave and a
// rotation never races another append.
std::mutex& log_mutex() {
  static std::mutex m;
  return m;
}

constexpr std::string_view kHidden = "[hidden]";
// Kept in lower case because they are searched for in a lowered copy of the text.
constexpr std::string_view kSignedInMarks[] = {"signed-in/", "signed-in%2f"};

}  // namespace

std::string mask_sign_in_links(std::string_view text) {
  const std::string lower = ascii_lowered(text);
  std::size_t cut = std::string::npos;
  // The smallest end offset wins, whichever mark it belongs to. Offsets from the lowered copy cut
  // the original, so lowering must keep the byte length: "go signed-in/abc" matches at 3, cuts at
  // 13 and gives "go signed-in/[hidden]".
  for (auto mark : kSignedInMarks)
    if (auto at = lower.find(mark); at != std::string::npos) cut = std::min(cut, at + mark.size());
  if (cut == std::string::npos) return std::string(text);
  return std::string(text.substr(0, cut)) + std::string(kHidden);
}

std::string clean_log_text(std::string_view text, std::size_t limit) {
  std::string out;
  // A UTF-8 character takes at most four bytes.
  out.reserve(std::min(text.size(), limit * 4));
  std::size_t i = 0, count = 0;
  while (i < text.size() && count < limit) {
    std::size_t start = i;
    long cp = platform::next_code_point(text, i);
    // Line breaks count as control characters, so a message can't spread over several log lines;
    // "\r\n" becomes two spaces.
    bool control = (cp >= 0 && cp <= 0x1F) || (cp >= 0x7F && cp <= 0x9F);
    if (control) out += ' ';
    else out.append(text.substr(start, i - start));
    ++count;
  }
  return out;
}

// Each word is five characters wide, which keeps the messages aligned.
std::string_view log_level_word(std::string_view level) {
  if (level == "warn") return "warn ";
  if (level == "error") return "error";
  return "info ";
}

std::string log_time_text(std::int64_t unix_seconds) {
  using namespace std::chrono;
  if (unix_seconds < 0) unix_seconds = 0;
  sys_seconds t{seconds{unix_seconds}};
  // Splits off whole days first: 90061 seconds is day 1 plus 3661 seconds, giving
  // 1970-01-02T01:01:01Z.
  auto day = floor<days>(t);
  year_month_day ymd{day};
  hh_mm_ss hms{t - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count());
}

std::expected<void, std::string> append_log_line(const std::filesystem::path& path, std::string_view level,
                                                 std::string_view message) {
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return append_log_line(path, level, message, now.count());
}

std::expected<void, std::string> append_log_line(const std::filesystem::path& path, std::string_view level,
                                                 std::string_view message, std::int64_t unix_seconds) {
  std::lock_guard lock(log_mutex());
  std::error_code ec;
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(ec.message());
  }
  auto size = std::filesystem::file_size(path, ec);
  // A missing file sets `ec` and skips rotation. The check precedes the write, so the file can end
  // up over the threshold by one line.
  if (!ec && size > kRotateAbove) {
    auto previous = path;
    previous.replace_extension(kPreviousExtension);
    // Replaces an earlier rotated file, so a single old log is kept.
    std::filesystem::rename(path, previous, ec);  // on failure the line goes to the full file
  }
  std::string line = fmt::format("{} {} {}\n", log_time_text(unix_seconds), log_level_word(level),
                                 clean_log_text(mask_sign_in_links(message), 1000));
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return std::unexpected(std::string(std::strerror(errno)));
  bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  // Saved before fclose, which may overwrite errno.
  int write_err = errno;
  // Closed even after a failed write, to release the handle. Buffered bytes may only reach the
  // file here, so a failed close counts as a failed append.
  bool closed = std::fclose(f) == 0;
  if (!written) return std::unexpected(std::string(std::strerror(write_err)));
  if (!closed) return std::unexpected(std::string(std::strerror(errno)));
  return {};
}

std::filesystem::path log_path_for(const std::filesystem::path& cache_dir) {
  auto folder = cache_dir.has_parent_path() ? cache_dir.parent_path() : cache_dir;
  return folder / kLogName;
}

void write_app_log(App& app, std::string_view level, std::string_view message) {
  // Before the state is registered there is no cache folder to derive the path from, so the line
  // is dropped.
  if (auto* state = app.state()) (void)append_log_line(log_path_for(state->cache_dir), level, message);
}

}  // namespace tarnwick
