/*
 * Holds the piecewise log reader to a plain reference that has the whole text in memory, first on
 * chosen logs and then on random ones cut at random sizes. The remaining tests cover the line
 * window's cap on long lines, the choice of the newest log from a listing, and the readers that
 * start from a path. Expected excerpts consist of the file name, the first 12 lines, an ellipsis
 * line and the last 120 lines, joined without a final line feed.
 */
#include "report/log_excerpt.hpp"

#include <gtest/gtest.h>

#include <random>

#include "game_logs/rpt_head.hpp"
#include "platform/fs.hpp"
#include "platform/text.hpp"
#include "platform/tests/scratch_dir.hpp"

namespace tarnwick::report {
namespace {

namespace fs = std::filesystem;
using platform::DirEntry;
using platform::FileTime;

// What the excerpt and the diagnosis must be: the whole text read at once.
DayzLogExcerpt whole_text_reading(std::string_view name, std::string_view bytes) {
  // Decoding before splitting is what the piecewise reader has to match even when a piece ends in
  // the middle of a character.
  const std::string text = platform::to_utf8_lossy(bytes);
  std::vector<std::string> lines;
  game_logs::RptLines split(text);
  for (std::string_view line; split.next(line);) lines.emplace_back(line);
  // Puts line feeds between lines only, so an empty range gives an empty string and no line feed
  // trails the last line.
  auto join = [](auto first, auto last) {
    std::string out;
    for (auto it = first; it != last; ++it) out += (it == first ? "" : "\n") + *it;
    return out;
  };
  // The two minimums keep the iterators in range for short logs. With five lines both are 5, so
  // head and tail overlap fully and each line shows twice.
  const std::size_t head = std::min<std::size_t>(12, lines.size());
  const std::size_t tail = std::min<std::size_t>(120, lines.size());
  return {std::string(name) + "\n" + join(lines.begin(), lines.begin() + head) + "\n\u2026\n" +
              join(lines.end() - tail, lines.end()),
          game_logs::analyse_rpt(text)};
}

// The piece size must be above zero or the loop never advances. The last piece may be shorter, as
// substr stops at the end.
DayzLogExcerpt read_in_pieces(std::string_view name, std::string_view bytes, std::size_t piece) {
  DayzLogReader reader;
  for (std::size_t at = 0; at < bytes.size(); at += piece) reader.feed(bytes.substr(at, piece));
  return reader.finish(name);
}

// Both ends are included, and the last line gets its line ending too; that is why the expected
// texts below cut one character off.
std::string numbered_lines(int first, int last, std::string_view end = "\n") {
  std::string out;
  for (int i = first; i <= last; ++i) out += "L" + std::to_string(i) + std::string(end);
  return out;
}

TEST(DayzLogExcerpt, HeadGapTailAndTheLineRules) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string excerpt;
  };
  const Case cases[] = {
      {"five lines appear twice", numbered_lines(1, 5), "x.RPT\nL1\nL2\nL3\nL4\nL5\n\u2026\nL1\nL2\nL3\nL4\nL5"},
      {"a carriage return before a line feed goes, a lone one stays; the last line needs no line feed",
       "a\r\nb\rc\r\nd", "x.RPT\na\nb\rc\nd\n\u2026\na\nb\rc\nd"},
      {"an empty log", "", "x.RPT\n\n\u2026\n"},
      {"empty lines count", "\n\n", "x.RPT\n\n\n\u2026\n\n"},
      {"invalid bytes read as U+FFFD", "ok\xFF\n", "x.RPT\nok\xEF\xBF\xBD\n\u2026\nok\xEF\xBF\xBD"},
  };
  // Three-byte pieces split the second case into "a\r\n", "b\rc" and "\r\nd", so its second line
  // begins in one piece and is ended by the next.
  for (const auto& c : cases) EXPECT_EQ(read_in_pieces("x.RPT", c.bytes, 3).excerpt, c.excerpt) << c.what;

  const std::string long_log = numbered_lines(1, 200, "\r\n");
  EXPECT_EQ(read_in_pieces("y.rpt", long_log, 4096).excerpt,
            "y.rpt\n" + numbered_lines(1, 12).substr(0, numbered_lines(1, 12).size() - 1) + "\n\u2026\n" +
                numbered_lines(81, 200).substr(0, numbered_lines(81, 200).size() - 1));
}

TEST(DayzLogExcerpt, TheDiagnosisIsThatOfTheWholeLog) {
  const std::string connecting = "12:00:01.000 Error thrown: 0x00010002 (Already connecting)\n";
  const std::string password = "12:00:09.000 Error thrown: 0x0001000B (Wrong password)\n";
  const std::string filler = numbered_lines(1, 3000);
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<std::string> id;
  };
  // In the third case the password line covers bytes 16,952 to 17,006, so the cut at 17,000 falls
  // inside it and the reader has to join the line before recognising it.
  const Case cases[] = {
      {"nothing recognised", filler, std::nullopt},
      {"an error far from the start", filler + password + filler, "conn-password"},
      {"already connecting yields to a later error in another piece", connecting + filler + password,
       "conn-password"},
      {"already connecting alone", filler + connecting + filler, "conn-already-connecting"},
      {"the last line, without a line feed", filler + password.substr(0, password.size() - 1), "conn-password"},
  };
  for (const auto& c : cases) {
    auto got = read_in_pieces("x.RPT", c.bytes, 1000).diagnosis;
    EXPECT_EQ(got ? std::optional(got->id) : std::nullopt, c.id) << c.what;
    // Compares the whole diagnosis, not just its id, with that of the reference.
    EXPECT_EQ(got, whole_text_reading("x.RPT", c.bytes).diagnosis) << c.what;
  }
}

TEST(DayzLogExcerpt, AnyPiecesGiveWhatTheWholeTextGives) {
  // Picked to collide with cuts: a carriage return that may or may not meet a line feed, a
  // two-byte character that can be split, a lead byte with nothing valid after it, and both errors
  // whose order matters.
  const std::string fragments[] = {"\n", "\r\n", "\r", "a", "Zo\xC3\xAB", "\xC3", "\xFF", " ", "-name=Sam",
                                   "Error thrown: 0x0001000B (Wrong password)", "ENGINE (F): Crashed",
                                   "Error thrown: 0x00010002 (Already connecting)"};
  // The constant seed makes a failing round repeatable with the same standard library; the
  // distribution's results may differ between libraries.
  std::mt19937 rng(132);
  // Draws from 0 to n - 1. Zero must not be passed, as n - 1 would wrap around.
  auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  for (int round = 0; round < 400; ++round) {
    std::string bytes;
    for (std::size_t n = below(400); n > 0; --n) bytes += fragments[below(std::size(fragments))];
    // Sizes from 1 to 64 bytes; at one byte, each possible cut occurs.
    const std::size_t piece = 1 + below(64);
    const auto want = whole_text_reading("r.rpt", bytes);
    const auto got = read_in_pieces("r.rpt", bytes, piece);
    ASSERT_EQ(got.excerpt, want.excerpt) << "round " << round << ", pieces of " << piece;
    ASSERT_EQ(got.diagnosis, want.diagnosis) << "round " << round;
  }
}

TEST(LineWindow, AnOverlongLineIsCutAndTheNextLineIsWhole) {
  LineWindow window(3, 3);
  const std::string chunk(100'000, 'x');
  window.feed("first\n");
  // No line break arrives in any of these pieces, so the line keeps growing across calls and the
  // cap has to hold over all of them, not per piece.
  for (int i = 0; i < 100; ++i) window.feed(chunk);  // a line of 10 MB
  // The break that ends the long line comes in a later piece. Reading must resume right after it,
  // and its carriage return must not show up in the cut line.
  window.feed("\r\nafter\n");
  window.finish();
  ASSERT_EQ(window.head().size(), 3u);
  EXPECT_EQ(window.head()[0], "first");
  EXPECT_EQ(window.head()[1], std::string(kMaxLineBytes, 'x'));
  EXPECT_EQ(window.head()[2], "after");
}

TEST(NewestRptFile, LatestLastWriteTimeOfTheLogsListed) {
  auto at = [](std::int64_t s) { return FileTime(std::chrono::seconds(s)); };
  // Only the name, the kind and the last time vary; the other time is 0 throughout, so it can't
  // decide which log is newest.
  auto entry = [&](std::string name, std::int64_t modified, bool dir = false) {
    return DirEntry{std::move(name), dir, 1, at(0), at(modified)};
  };
  struct Case {
    const char* what;
    std::vector<DirEntry> listing;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"none", {}, std::nullopt},
      {"no log among them", {entry("DayZ.cfg", 9), entry("crash.log", 9), entry("x.rpt.bak", 9)}, std::nullopt},
      {"the latest wins, whatever the case of its ending",
       {entry("a.RPT", 5), entry("b.rpt", 7), entry("c.Rpt", 6)}, "b.rpt"},
      {"of equal times the one listed later", {entry("a.RPT", 7), entry("b.RPT", 7), entry("c.RPT", 3)}, "b.RPT"},
      {"a folder is no log", {entry("a.RPT", 5), entry("newer.rpt", 9, true)}, "a.RPT"},
      {"a name that isn't UTF-8 still counts", {entry("a.RPT", 5), entry("\xFF.rpt", 6)}, "\xFF.rpt"},
  };
  for (const auto& c : cases) {
    auto got = newest_rpt_file("/logs", c.listing);
    EXPECT_EQ(got, c.want ? std::optional(fs::path("/logs") / *c.want) : std::nullopt) << c.what;
  }
  // This overload is given just the folder, and one that doesn't exist yields nothing rather than
  // an error.
  EXPECT_EQ(newest_rpt_file("/nonexistent/tarnwick/logs"), std::nullopt);
}

TEST(ReadLogs, FromFilesOrNothing) {
  platform::testing::ScratchDir dir;
  ASSERT_TRUE(platform::write_file_atomic(dir.path / "tarnwick.log", numbered_lines(1, 500)));
  auto tail = read_log_tail(dir.path / "tarnwick.log", 300);
  ASSERT_TRUE(tail);
  // The last 300 of 500 lines are 201 to 500, without the final line feed.
  EXPECT_EQ(*tail, numbered_lines(201, 500).substr(0, numbered_lines(201, 500).size() - 1));
  EXPECT_EQ(read_log_tail(dir.path / "missing.log", 300), std::nullopt);

  ASSERT_TRUE(platform::write_file_atomic(dir.path / "DayZ_x64.RPT", "a\nb\n"));
  auto log = read_dayz_log(dir.path / "DayZ_x64.RPT");
  ASSERT_TRUE(log);
  EXPECT_EQ(log->excerpt, "DayZ_x64.RPT\na\nb\n\u2026\na\nb");
  EXPECT_EQ(read_dayz_log(dir.path / "missing.RPT"), std::nullopt);
  // A path that exists but is a folder counts as unreadable, like a missing file.
  EXPECT_EQ(read_dayz_log(dir.path), std::nullopt);
}

}  // namespace
}  // namespace tarnwick::report
