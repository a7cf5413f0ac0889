/*
 * Cuts a log that arrives in pieces into lines and keeps its beginning and end, while DayZ's log
 * is also diagnosed as it passes. Unfinished lines wait in the window until their line feed comes;
 * whole lines go to the kept lines first and then, as text, to the diagnosis. Each reader must be
 * finished after the last piece, or an unterminated last line is lost.
 */
#include "report/log_excerpt.hpp"

#include "game_logs/log_folder.hpp"
#include "game_logs/rpt_head.hpp"
#include "platform/fs.hpp"
#include "platform/text.hpp"

namespace tarnwick::report {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kExcerptGap = "\n\u2026\n";

template <typename Lines>
std::string joined(const Lines& lines) {
  std::string out;
  bool first = true;
  for (const auto& line : lines) {
    if (!first) out += '\n';
    out += line;
    first = false;
  }
  return out;
}

}  // namespace

LineWindow::LineWindow(std::size_t head, std::size_t tail, std::function<void(std::string_view)> on_text)
    : head_max_(head), tail_max_(tail), on_text_(std::move(on_text)) {}

void LineWindow::feed(std::string_view bytes) {
  std::string batch;
  while (!bytes.empty()) {
    const std::size_t nl = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, nl);
    if (!overlong_) {
      // `carry_` never grows past the limit, so this can't wrap below zero. A line of 70000 bytes
      // given as 65536 and 4464 fills it with the first piece; the second finds no room and the
      // rest is dropped up to the line feed.
      const std::size_t room = kMaxLineBytes - carry_.size();
      carry_.append(piece.substr(0, room));
      overlong_ = piece.size() > room;
    }
    if (nl == std::string_view::npos) break;
    batch += carry_;
    batch += '\n';
    carry_.clear();
    overlong_ = false;
    bytes.remove_prefix(nl + 1);
  }
  if (!batch.empty()) take_lines(batch);
}

void LineWindow::finish() {
  if (carry_.empty()) return;
  take_lines(carry_);
  carry_.clear();
  overlong_ = false;
}

void LineWindow::take_lines(std::string_view bytes) {
  // Whole lines only, so no character is split between two calls.
  const std::string text = platform::to_utf8_lossy(bytes);
  game_logs::RptLines lines(text);
  std::string_view line;
  while (lines.next(line)) {
    if (head_.size() < head_max_) head_.emplace_back(line);
    // Has to come before the size check: with a limit of 0 that check would pop from an empty
    // deque.
    if (tail_max_ == 0) continue;
    if (tail_.size() == tail_max_) tail_.pop_front();
    tail_.emplace_back(line);
  }
  if (on_text_) on_text_(text);
}

void RunningDiagnosis::feed(std::string_view text) {
  if (found_) return;
  auto d = game_logs::analyse_rpt(text);
  if (!d) return;
  // This one id is only a fallback: its first find is set aside, and the search goes on. The first
  // diagnosis with another id replaces it and ends the search.
  if (d->id != game_logs::kAlreadyConnecting) found_ = std::move(d);
  else if (!set_aside_) set_aside_ = std::move(d);
}

std::optional<fs::path> newest_rpt_file(const fs::path& folder, std::span<const platform::DirEntry> listing) {
  const platform::DirEntry* newest = nullptr;
  for (const auto& entry : listing) {
    if (!game_logs::is_rpt_file(entry)) continue;
    if (!newest || entry.modified >= newest->modified) newest = &entry;
  }
  if (!newest) return std::nullopt;
  return folder / newest->name;
}

std::optional<fs::path> newest_rpt_file(const fs::path& folder) {
  auto listing = platform::list_dir(folder);
  if (!listing) return std::nullopt;
  return newest_rpt_file(folder, *listing);
}

// The callback holds this object's address, so the reader must stay where it was built.
DayzLogReader::DayzLogReader()
    : window_(kExcerptHeadLines, kExcerptTailLines, [this](std::string_view text) { diagnosis_.feed(text); }) {}

DayzLogExcerpt DayzLogReader::finish(std::string_view file_name) {
  // Must run before the results are read, because it passes on a last line without a line feed.
  window_.finish();
  DayzLogExcerpt out;
  out.excerpt = std::string(file_name) + "\n" + joined(window_.head()) + std::string(kExcerptGap) + joined(window_.tail());
  out.diagnosis = diagnosis_.result();
  return out;
}

std::optional<DayzLogExcerpt> read_dayz_log(const fs::path& file) {
  DayzLogReader reader;
  if (!platform::read_file_pieces(file, kReadPiece, [&](std::string_view piece) { reader.feed(piece); }))
    return std::nullopt;
  return reader.finish(platform::to_utf8_lossy(file.filename().string()));
}

std::optional<std::string> read_log_tail(const fs::path& file, std::size_t lines) {
  LineWindow window(0, lines);
  if (!platform::read_file_pieces(file, kReadPiece, [&](std::string_view piece) { window.feed(piece); }))
    return std::nullopt;
  window.finish();
  return joined(window.tail());
}

}  // namespace tarnwick::report
