/*
 * Runs analyse_rpt on short log texts and explain_join_outcome on folders held in memory, and
 * compares the diagnosis that comes back. The tables go through the helper card, which keeps the
 * three fields their rows spell out; the folder tests mostly go through outcome, which keeps the
 * id alone. File times there are offsets in milliseconds from kSince, the launch moment, so
 * -61'000 means written 61 s before it. One test passes a catalogue of its own to show how generic
 * entries rank.
 */
#include "game_logs/diagnosis.hpp"

#include <gtest/gtest.h>

#include "game_logs/join_outcome.hpp"
#include "game_logs/tests/fake_logs.hpp"

namespace {

using namespace tarnwick::game_logs;
using tarnwick::game_logs::testing::FakeLogs;
using tarnwick::game_logs::testing::kSince;
using tarnwick::game_logs::testing::rpt;

// Leaves out title, cause, steps and who, so rewording a catalogue entry doesn't break the tables
// below.
struct Card {
  std::string id;
  std::optional<std::string> code, detail;
  bool operator==(const Card&) const = default;
};
// GoogleTest prints a failed comparison with this; it has to stay in the namespace of Card to be
// found.
std::ostream& operator<<(std::ostream& os, const Card& c) {
  return os << c.id << " code=" << c.code.value_or("null") << " detail=" << c.detail.value_or("null");
}
std::optional<Card> card(std::string_view text) {
  auto d = analyse_rpt(text);
  // No diagnosis is kept apart from a diagnosis with neither code nor detail, which the row with a
  // pattern in front of a bare marker expects.
  if (!d) return std::nullopt;
  return Card{d->id, d->code, d->detail};
}

TEST(AnalyseRpt, ReadsTheCodeAndDetailOfAnErrorLine) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<Card> want;
  };
  // The limit is 240 characters, so this is one too long and substr(1) is exactly at it. In the
  // row that ends in two accented letters, 239 x and those two are 241 characters but 243 bytes: a
  // cut after 240 bytes would split the first of them, while the expected cut keeps it whole and
  // adds the ellipsis after it.
  const std::string long_detail(241, 'x');
  const Case cases[] = {
      {"wrong password", "18:42:57.441 Error thrown: 0x0001000b (Wrong password)",
       Card{"conn-password", "0x0001000B", "Wrong password"}},
      {"the code in capitals", "Error thrown: 0x0001000B (Wrong password)\r\n",
       Card{"conn-password", "0x0001000B", "Wrong password"}},
      {"the skipped code, even where a pattern would match", "Error thrown: 0x00020001 (Wrong password)", std::nullopt},
      {"a short token is no code; the patterns still look", "Error thrown: 0x1234 (Wrong password)",
       Card{"conn-password", std::nullopt, "Wrong password"}},
      {"nothing after the marker", "Error thrown:", std::nullopt},
      {"nothing after the marker, a pattern in front", "Wrong password. Error thrown:",
       Card{"conn-password", std::nullopt, std::nullopt}},
      {"a lone parenthesis leaves no detail", "Error thrown: 0x0001000B (",
       Card{"conn-password", "0x0001000B", std::nullopt}},
      {"a detail without parentheses", "Error thrown: 0x0001000B   Wrong password  ",
       Card{"conn-password", "0x0001000B", "Wrong password"}},
      {"only the first marker counts", "Error thrown: 0x00040007 (Banned) Error thrown: 0x12345678",
       Card{"kick-ban", "0x00040007", "Banned) Error thrown: 0x12345678"}},
      {"a detail of 240 characters stays whole", "Error thrown: 0x0001000B (" + long_detail.substr(1) + ")",
       Card{"conn-password", "0x0001000B", long_detail.substr(1)}},
      {"one of 241 is cut", "Error thrown: 0x0001000B (" + long_detail + ")",
       Card{"conn-password", "0x0001000B", long_detail.substr(1) + "\u2026"}},
      {"cut on a character, not a byte", "Error thrown: 0x0001000B (" + std::string(239, 'x') + "\u00e9\u00e9)",
       Card{"conn-password", "0x0001000B", std::string(239, 'x') + "\u00e9\u2026"}},
      {"a crash line's detail is the whole line", "  18:44:02.013 ENGINE (F): Crashed  \n",
       Card{"crash-generic", std::nullopt, "18:44:02.013 ENGINE (F): Crashed"}},
      {"crash markers in lower case are no crash lines", "engine (f): Crashed", std::nullopt},
      {"other lines are never tried", "18:42:57.441 Wrong password", std::nullopt},
      {"an error line nothing recognises", "Error thrown: 0x12345678 (Something new)", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(card(c.text), c.want) << c.what;
}

TEST(AnalyseRpt, TheEarliestRecognisedLineDecides) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<Card> want;
  };
  const std::string connecting = "Error thrown: 0x00010002 (Already connecting)\n";
  // Line order outranks the generic flag: a generic crash line followed by an access violation
  // gives crash-generic, and the flag settles the choice when both stand on one line. In the first
  // row the deciding line is the 36th, after 30 empty ones, so distance plays no part.
  const Case cases[] = {
      {"already connecting yields to a later line",
       "a\nb\nc\nd\n" + connecting + std::string(30, '\n') + "Error thrown: 0x0001000B (Wrong password)\n",
       Card{"conn-password", "0x0001000B", "Wrong password"}},
      {"already connecting alone: the first of them",
       connecting + "Error thrown: 0x00030001 (Still connecting)\n",
       Card{"conn-already-connecting", "0x00010002", "Already connecting"}},
      {"a generic entry's line decides when it comes first",
       "ENGINE (F): Crashed\nException code: C0000005 ACCESS_VIOLATION at 7FF6A2E1B3C4\n",
       Card{"crash-generic", std::nullopt, "ENGINE (F): Crashed"}},
      {"on one line the specific entry wins over the generic one",
       "Exception code: C0000005 ACCESS_VIOLATION at 7FF6A2E1B3C4 ENGINE (F): Crashed\n",
       Card{"crash-access-violation", std::nullopt,
            "Exception code: C0000005 ACCESS_VIOLATION at 7FF6A2E1B3C4 ENGINE (F): Crashed"}},
      {"a generic line after already connecting still decides", connecting + "Error thrown: (SCRIPT (E): Oops)\n",
       Card{"script-error-other", std::nullopt, "SCRIPT (E): Oops"}},
      {"a restart line that also reads as an admin kick", "Error thrown: 0x00040001 (Admin Kick (Server restart))",
       Card{"kick-server-restart", "0x00040001", "Admin Kick (Server restart)"}},
      {"nothing recognised", "just\nsome\nlines\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(card(c.text), c.want) << c.what;
}

TEST(AnalyseRpt, WithAnotherCatalogueGenericEntriesComeLast) {
  // No entry here has overrides, so the ranking rests on the generic flag alone. The generic entry
  // "any" is listed before "specific" and matches boom too; in plain list order it would win.
  const auto catalogue = read_issue_catalogue(R"({"entries":[
      {"id":"any","generic":true,"match":{"text":["boom"]}},
      {"id":"first-generic","generic":true,"match":{"text":["bang"]}},
      {"id":"specific","match":{"text":["boom"]}}]})");
  EXPECT_EQ(analyse_rpt("ENGINE (F): boom", catalogue)->id, "specific");
  EXPECT_EQ(analyse_rpt("ENGINE (F): bang boom", catalogue)->id, "specific");
  EXPECT_EQ(analyse_rpt("ENGINE (F): bang", catalogue)->id, "first-generic");
  EXPECT_FALSE(analyse_rpt("ENGINE (F): boom", {}));
}

TEST(Diagnosis, SerialisesSevenKeysInOrderWithNulls) {
  Diagnosis d{"conn-password", "T", "C", {"a", "b"}, "player", std::nullopt, std::nullopt};
  // Comparing the dumped text pins the key order as well, which nlohmann's default json would lose
  // by sorting "cause" to the front.
  EXPECT_EQ(d.serialize().dump(),
            R"({"id":"conn-password","title":"T","cause":"C","steps":["a","b"],"who":"player","code":null,"detail":null})");
  auto full = analyse_rpt("Error thrown: 0x0001000a (Wrong password)");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->serialize()["code"], "0x0001000A");
  EXPECT_EQ(full->serialize()["who"], "player");
  EXPECT_EQ(full->serialize()["steps"].size(), 2u);
  // Raw bytes from a caller still make a card that serialises.
  auto raw = analyse_rpt("Error thrown: 0x0001000B (Wrong \xff password)");
  ASSERT_TRUE(raw);
  // The byte 0xFF can't occur in UTF-8 and nlohmann's dump throws on it by default, so it has to
  // become U+FFFD first.
  EXPECT_EQ(raw->serialize()["detail"], "Wrong \uFFFD password");
}

const std::string kOurs = "-connect=203.0.113.9:2302:2303";
const std::string kOther = "-connect=198.51.100.4:2302:2303";

std::optional<std::string> outcome(const FakeLogs& logs, std::uint64_t since = kSince) {
  auto r = explain_join_outcome(logs.source(), "203.0.113.9", 2302, since);
  // An error fails the test here, so std::nullopt expected by a caller stands for logs that
  // explain nothing. error() is evaluated just on failure, since GoogleTest streams the message
  // only then.
  EXPECT_TRUE(r) << r.error();
  if (!r || !*r) return std::nullopt;
  return (*r)->id;
}

TEST(ExplainJoinOutcome, WalksTheServersRecentLogsNewestFirst) {
  const std::string password = "Error thrown: 0x0001000B (Wrong password)\n";
  const std::string restart = "Error thrown: 0x00040003 (Server is restarting)\n";
  {
    FakeLogs logs;  // the newest log of another server is passed over
    logs.add("old.rpt", rpt(kOurs, password), -50'000, 10'000);
    logs.add("new.rpt", rpt(kOther, restart), 0, 20'000);
    EXPECT_EQ(outcome(logs), "conn-password");
  }
  {
    FakeLogs logs;  // the newest of the server says nothing: an older one of it decides
    logs.add("older.rpt", rpt(kOurs, restart), -50'000, 5'000);
    logs.add("old.rpt", rpt(kOurs, password), -50'000, 10'000);
    logs.add("new.rpt", rpt(kOurs, "nothing to see\n"), 0, 20'000);
    EXPECT_EQ(outcome(logs), "conn-password");
  }
  {
    FakeLogs logs;  // by last write time; equal times keep the listing order
    logs.add("a.rpt", rpt(kOurs, restart), 0, 10'000);
    // A sort that isn't stable could put this one first and give conn-password.
    logs.add("b.rpt", rpt(kOurs, password), 0, 10'000);
    EXPECT_EQ(outcome(logs), "kick-server-restart");
  }
  {
    FakeLogs logs;  // written 61 s before the launch: not read; 59 s: read
    logs.add("a.rpt", rpt(kOurs, restart), -90'000, -61'000);
    EXPECT_EQ(outcome(logs), std::nullopt);
    // The folder is listed again at the next call, so this file joins the one above, which stays
    // too old. Both were created 90 s before the launch: the write time is what lets this one in.
    logs.add("b.rpt", rpt(kOurs, password), -90'000, -59'000);
    EXPECT_EQ(outcome(logs), "conn-password");
  }
  {
    FakeLogs logs;  // unreadable, headless, host in other letters: all passed over
    logs.add("locked.rpt", rpt(kOurs, restart), 0, 30'000);
    // The name stays in the listing but its text is gone, so reading it gives std::nullopt and the
    // walk goes on to older files.
    logs.texts.erase("locked.rpt");
    logs.add("headless.rpt", password, 0, 25'000);
    logs.add("case.rpt", rpt("-connect=203.0.113.9:2302:2303 -x", password), 0, 20'000);
    EXPECT_EQ(outcome(logs), "conn-password");
    FakeLogs upper;
    upper.add("a.rpt", rpt("-connect=DayZ.Example.net:2302", password), 0, 0);
    // The host is compared with its letter case, so this log belongs to another server. The call
    // still succeeds, with no outcome.
    auto r = explain_join_outcome(upper.source(), "dayz.example.net", 2302, kSince);
    EXPECT_EQ(*r, std::nullopt);
  }
  {
    FakeLogs logs;
    logs.add("a.rpt", rpt(kOurs, password), 0, 0);
    logs.listable = false;
    EXPECT_EQ(outcome(logs), std::nullopt);
    // A time too large for a signed 64-bit count is an error, unlike the unlistable folder just
    // above, which merely gives no outcome.
    EXPECT_FALSE(explain_join_outcome(logs.source(), "203.0.113.9", 2302, UINT64_MAX));
  }
}

TEST(RecentRptFiles, KeepsCandidatesInListingOrder) {
  FakeLogs logs;
  logs.add("b.rpt", "x", 0, 2'000);
  logs.add("a.RPT", "x", 0, 1'000);
  logs.add("c.txt", "x", 0, 3'000);
  // One second before the cutoff is already too old: this function allows no extra minute of its
  // own.
  logs.add("d.rpt", "x", 0, -1'000);
  auto files = recent_rpt_files("/logs", logs.entries, tarnwick::game_logs::testing::at_ms(kSince));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].path, "/logs/b.rpt");
  EXPECT_EQ(files[1].path, "/logs/a.RPT");
  EXPECT_EQ(files[1].modified, tarnwick::game_logs::testing::at_ms(kSince + 1'000));
}

}  // namespace
