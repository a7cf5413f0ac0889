// Fuzz target: the readers a problem report takes DayZ's newest log and the
// program's own log through, which get a file in pieces. The excerpt, the
// diagnosis and the tail are the same however the file is cut into pieces,
// and the diagnosis is the one the whole log gives.
//
// Input: one byte choosing the piece size, then the log.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game_logs/diagnosis.hpp"
#include "platform/text.hpp"
#include "report/log_excerpt.hpp"

namespace {

using tarnwick::report::DayzLogExcerpt;
using tarnwick::report::DayzLogReader;
using tarnwick::report::LineWindow;

void check(bool ok) {
  if (!ok) std::abort();
}

template <class Reader>
void feed_in_pieces(Reader& reader, std::string_view log, std::size_t piece) {
  for (std::size_t at = 0; at < log.size(); at += piece) reader.feed(log.substr(at, piece));
}

DayzLogExcerpt excerpt(std::string_view log, std::size_t piece) {
  DayzLogReader reader;
  feed_in_pieces(reader, log, piece);
  return reader.finish("DayZ_x64_2026-12-01_18-42-57.RPT");
}

std::string tail(std::string_view log, std::size_t piece, std::size_t lines) {
  LineWindow window(0, lines);
  feed_in_pieces(window, log, piece);
  window.finish();
  std::string out;
  for (const auto& line : window.tail()) out += line + "\n";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0];
  const std::string_view log(reinterpret_cast<const char*>(data) + 1, size - 1);

  const auto in_pieces = excerpt(log, piece);
  const auto whole = excerpt(log, std::max<std::size_t>(log.size(), 1));
  check(in_pieces.excerpt == whole.excerpt && in_pieces.diagnosis == whole.diagnosis);
  check(platform::is_valid_utf8(in_pieces.excerpt));
  check(tail(log, piece, 3) == tail(log, std::max<std::size_t>(log.size(), 1), 3));

  // Lines beyond the length limit are cut before they are read; below it the
  // reader sees what a reading of the whole log sees.
  if (log.size() <= tarnwick::report::kMaxLineBytes)
    check(in_pieces.diagnosis == tarnwick::game_logs::analyse_rpt(platform::to_utf8_lossy(log)));
  return 0;
}
