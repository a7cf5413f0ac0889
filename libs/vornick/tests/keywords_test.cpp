/*
 * Feeds literal keyword strings to parse_keywords and bare numbers to parse_keyword_float, then
 * compares the filled fields with expected values. A string is cut at commas and the pieces are
 * matched against known words and prefixes. A piece that fits none of them, or whose number does
 * not read, is kept as text in other, while a clock-like piece out of range goes to time_text.
 * When a field is given twice, the later readable piece wins. The tests share no state and can run
 * in any order.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "vornick/reader.hpp"

namespace vornick {
namespace {

TEST(ParseKeywords, RealServerString) {
  const auto k = parse_keywords("battleye,no3rd,external,privHive,shard000,lqs3,etm4.000000,entm8.000000,isDLC,mod,12:30");
  EXPECT_TRUE(k.battleye && k.no3rd && k.external && k.privHive && k.isDLC && k.mod);
  EXPECT_FALSE(k.whitelisting || k.allowedFilePatching);
  // The shard is kept as text, so its leading zeros survive; read as a number, 000 would become 0.
  EXPECT_EQ(k.shard, "000");
  EXPECT_EQ(k.queue, 3u);
  EXPECT_EQ(k.day_accel, 4.0f);
  EXPECT_EQ(k.night_accel, 8.0f);
  // A bare isDLC sets the flag but carries no number, so dlc stays empty rather than 0.
  EXPECT_EQ(k.dlc, std::nullopt);
  EXPECT_EQ(k.time, (GameTime{12, 30}));
  EXPECT_TRUE(k.other.empty());
}

TEST(ParseKeywords, SplittingAndTrimming) {
  EXPECT_TRUE(parse_keywords("").other.empty());
  // The empty piece between the two commas is dropped, not stored in other, and the spaces around
  // a piece go before it is matched.
  const auto k = parse_keywords(" battleye , no3rd,,lqs5");
  EXPECT_TRUE(k.battleye);
  EXPECT_TRUE(k.no3rd);
  EXPECT_EQ(k.queue, 5u);
  EXPECT_TRUE(k.other.empty());
  // Unicode white space (no-break space, ideographic space) is trimmed too
  EXPECT_TRUE(parse_keywords("\xC2\xA0" "battleye\xE3\x80\x80").battleye);
  // Matching is case-sensitive, and a piece that fails keeps its spelling in other.
  const auto capital = parse_keywords("Battleye");
  EXPECT_FALSE(capital.battleye);
  EXPECT_EQ(capital.other, std::vector<std::string>{"Battleye"});
}

TEST(ParseKeywords, NumberRules) {
  struct Case {
    const char* piece;
    std::optional<std::uint32_t> queue;
    std::optional<std::uint16_t> port;
    std::optional<std::uint32_t> dlc;
    bool is_dlc;
    bool in_other;
  };
  // The limits are those of the field widths. 4294967295 is the largest 32-bit value and reads;
  // one more does not wrap to 0 but sends the whole piece to other. A leading plus is accepted, a
  // minus or an inner space is not.
  const Case cases[] = {
      {"lqs", {}, {}, {}, false, true},
      {"lqs-1", {}, {}, {}, false, true},
      {"lqs+", {}, {}, {}, false, true},
      {"lqs4294967296", {}, {}, {}, false, true},
      {"lqs4294967295", 4294967295u, {}, {}, false, false},
      {"lqs+7", 7, {}, {}, false, false},
      {"lqs 7", {}, {}, {}, false, true},
      {"port65535", {}, 65535, {}, false, false},
      {"port65536", {}, {}, {}, false, true},
      {"isDLC", {}, {}, {}, true, false},
      {"isDLC3", {}, {}, 3, true, false},
      {"isDLC+5", {}, {}, 5, true, false},
      {"isDLCx", {}, {}, {}, false, true},
  };
  for (const auto& c : cases) {
    const auto k = parse_keywords(c.piece);
    EXPECT_EQ(k.queue, c.queue) << c.piece;
    EXPECT_EQ(k.port, c.port) << c.piece;
    EXPECT_EQ(k.dlc, c.dlc) << c.piece;
    EXPECT_EQ(k.isDLC, c.is_dlc) << c.piece;
    EXPECT_EQ(k.other.size(), c.in_other ? 1u : 0u) << c.piece;
  }
}

TEST(ParseKeywordFloat, GrammarAndRounding) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* text;
    std::optional<float> value;
  };
  // Too large gives infinity and too small gives zero instead of a failure: 1e50 reads as inf,
  // 1e-50 as 0. The point needs a digit on at least one side, so "5." and ".5" read but "." does
  // not, and an exponent mark needs digits after it. White space is not trimmed at this level.
  const Case cases[] = {
      {"4", 4.0f},         {".5", 0.5f},          {"5.", 5.0f},         {"+1.5", 1.5f},
      {"-2e1", -20.0f},    {"1E+2", 100.0f},      {"2.5e-1", 0.25f},    {"1e50", inf},
      {"-1e50", -inf},     {"1e-50", 0.0f},       {"0.0001e-50", 0.0f}, {"100000000000000000000000000000000000000000", inf},
      {"0e99999999999999", 0.0f}, {"inf", inf},   {"-Infinity", -inf},  {"INF", inf},
      {".", std::nullopt}, {"", std::nullopt},    {"+", std::nullopt},  {"1e", std::nullopt},
      {"1e+", std::nullopt}, {"1.2.3", std::nullopt}, {"0x10", std::nullopt}, {"nan(1)", std::nullopt},
      {"infinit", std::nullopt}, {" 4", std::nullopt}, {"4 ", std::nullopt}, {"++1", std::nullopt},
      {"1,5", std::nullopt}, {"0.1", 0.1f}, {"3.4028235e38", 3.4028235e38f}, {"1e-45", 1e-45f},
  };
  for (const auto& c : cases) {
    const auto v = parse_keyword_float(c.text);
    EXPECT_EQ(v.has_value(), c.value.has_value()) << c.text;
    // The check above does not stop the test, so both sides must hold a value before they are
    // dereferenced.
    if (v && c.value) {
      EXPECT_EQ(*v, *c.value) << c.text;
    }
  }
  // NaN is unequal to itself, so these texts cannot sit in the table above and need isnan.
  for (const char* nan : {"nan", "NaN", "-nan", "+NAN"}) {
    const auto v = parse_keyword_float(nan);
    ASSERT_TRUE(v) << nan;
    EXPECT_TRUE(std::isnan(*v)) << nan;
  }
}

TEST(ParseKeywords, AccelerationPieces) {
  EXPECT_EQ(parse_keywords("etm4").day_accel, 4.0f);
  EXPECT_EQ(parse_keywords("etm.5").day_accel, 0.5f);
  EXPECT_EQ(parse_keywords("entm-2e1").night_accel, -20.0f);
  EXPECT_TRUE(std::isnan(*parse_keywords("etmNaN").day_accel));
  // Trimming covers the ends of the piece, not the gap after the prefix, so the number text here
  // is " 4" and does not read.
  const auto spaced = parse_keywords("etm 4");
  EXPECT_FALSE(spaced.day_accel);
  EXPECT_EQ(spaced.other, std::vector<std::string>{"etm 4"});
  // "entm" is tried before "etm", so a night value never lands in the day field
  // a piece that does not read leaves the earlier value alone
  const auto kept = parse_keywords("etm4,etmx,entm2,entm");
  EXPECT_EQ(kept.day_accel, 4.0f);
  EXPECT_EQ(kept.night_accel, 2.0f);
  EXPECT_EQ(kept.other, (std::vector<std::string>{"etmx", "entm"}));
  const auto night = parse_keywords("entm2");
  EXPECT_EQ(night.night_accel, 2.0f);
  EXPECT_FALSE(night.day_accel);
}

TEST(ParseKeywords, ShardTakesAnyRest) {
  // The rest may be empty, and of two shard pieces the last one wins.
  EXPECT_EQ(parse_keywords("shard").shard, "");
  EXPECT_EQ(parse_keywords("shard007").shard, "007");
  EXPECT_EQ(parse_keywords("shard1,shard2").shard, "2");
}

TEST(ParseKeywords, TimePieces) {
  struct Case {
    const char* text;
    std::optional<GameTime> time;
    std::optional<std::string> time_text;
    std::size_t other;
  };
  // 24:00 fails on the hour and 1:60 on the minute, yet both have a colon and go to time_text as
  // sent; 1230 has none and lands in other. The two fields are independent: "12:30,25:00" fills
  // time from the first piece and time_text from the second.
  const Case cases[] = {
      {"12:30", GameTime{12, 30}, {}, 0},
      {"7:5", GameTime{7, 5}, {}, 0},
      {"07:05", GameTime{7, 5}, {}, 0},
      {"24:00", {}, "24:00", 0},
      {"1:60", {}, "1:60", 0},
      {"123:00", {}, "123:00", 0},
      {"12:3:4", {}, "12:3:4", 0},
      {":30", {}, ":30", 0},
      {"1230", {}, {}, 1},
      {"12:30,25:00", GameTime{12, 30}, "25:00", 0},
      {"10:00,11:15", GameTime{11, 15}, {}, 0},
  };
  for (const auto& c : cases) {
    const auto k = parse_keywords(c.text);
    EXPECT_EQ(k.time, c.time) << c.text;
    EXPECT_EQ(k.time_text, c.time_text) << c.text;
    EXPECT_EQ(k.other.size(), c.other) << c.text;
  }
}

}  // namespace
}  // namespace vornick
