#include <gtest/gtest.h>

#include "bytes.hpp"
#include "vornick/reader.hpp"

namespace vornick {
namespace {

using test::cstr;
using test::hex;
using test::u16;
using test::u64;

// The fixed part of a DayZ INFO reply, through `version`.
std::string info_head(std::string_view name = "Chernarus 1PP") {
  return hex("49 11") + cstr(name) + cstr("chernarusplus") + cstr("dayz") + cstr("DayZ") + u16(221100 & 0xFFFF) +
         hex("2A 3C 00") + "dw" + hex("01 00") + cstr("1.26.159040");
}

TEST(ParseInfo, ReadsTheFixedFields) {
  auto info = parse_info(info_head());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->protocol, 0x11);
  EXPECT_EQ(info->name, "Chernarus 1PP");
  EXPECT_EQ(info->map, "chernarusplus");
  EXPECT_EQ(info->folder, "dayz");
  EXPECT_EQ(info->game, "DayZ");
  EXPECT_EQ(info->players, 42);
  EXPECT_EQ(info->max_players, 60);
  EXPECT_EQ(info->server_type, 'd');
  EXPECT_EQ(info->environment, 'w');
  EXPECT_TRUE(info->visibility);
  EXPECT_FALSE(info->vac);
  EXPECT_EQ(info->version, "1.26.159040");
  EXPECT_FALSE(info->game_port || info->steam_id || info->keywords || info->game_id);
}

TEST(ParseInfo, ExtraDataFlagsReadInWireOrder) {
  const std::string kw = "battleye,no3rd,lqs3,12:30";
  struct Case {
    const char* what;
    std::string extra;
    std::optional<std::uint16_t> game_port;
    std::optional<std::uint64_t> steam_id;
    std::optional<std::string> keywords;
    std::optional<std::uint64_t> game_id;
  };
  const Case cases[] = {
      {"flags 00", hex("00"), {}, {}, {}, {}},
      {"game port", hex("80") + u16(2302), 2302, {}, {}, {}},
      {"steam id", hex("10") + u64(90000000000001ULL), {}, 90000000000001ULL, {}, {}},
      {"keywords", hex("20") + cstr(kw), {}, {}, kw, {}},
      {"game id", hex("01") + u64(221100), {}, {}, {}, 221100},
      {"spectator consumed before keywords", hex("60") + u16(27020) + cstr("spec") + cstr(kw), {}, {}, kw, {}},
      {"all of them", hex("F1") + u16(2302) + u64(7) + u16(1) + cstr("s") + cstr(kw) + u64(221100), 2302, 7, kw, 221100},
      {"ignored bits read nothing", hex("0E") + "trailing junk", {}, {}, {}, {}},
      {"trailing bytes after the last field", hex("80") + u16(2402) + "junk", 2402, {}, {}, {}},
  };
  for (const auto& c : cases) {
    auto info = parse_info(info_head() + c.extra);
    ASSERT_TRUE(info) << c.what;
    EXPECT_EQ(info->game_port, c.game_port) << c.what;
    EXPECT_EQ(info->steam_id, c.steam_id) << c.what;
    EXPECT_EQ(info->keywords, c.keywords) << c.what;
    EXPECT_EQ(info->game_id, c.game_id) << c.what;
  }
}

TEST(ParseInfo, CutFieldsAndWrongTypes) {
  const std::string full = info_head() + hex("A1") + u16(2302) + cstr("battleye") + u64(221100);
  // Every cut inside the reply is Truncated, never a partial record.
  for (std::size_t cut = 1; cut < full.size(); ++cut) {
    const std::size_t head = info_head().size();
    if (cut == head) continue;  // ends right after version: valid without extra data
    auto info = parse_info(std::string_view(full).substr(0, cut));
    ASSERT_FALSE(info) << "cut at " << cut;
    EXPECT_EQ(info.error(), QueryError::truncated()) << "cut at " << cut;
  }
  EXPECT_EQ(parse_info("").error(), QueryError::truncated());
  EXPECT_EQ(parse_info(hex("6D 00")).error().message(), "malformed reply: expected A2S_INFO reply, got 0x6D");
  EXPECT_EQ(parse_info(hex("45 00 00")).error(), QueryError::malformed("expected A2S_INFO reply, got 0x45"));
}

TEST(ParseInfo, OtherGamesParseToo) {
  // A server of another game: the reader takes it whole; telling DayZ apart
  // is the caller's business (folder, game id, game port).
  const std::string payload = hex("49 11") + cstr("Dust II 24/7") + cstr("de_dust2") + cstr("csgo") +
                              cstr("Counter-Strike: Global Offensive") + u16(730) + hex("0A 14 00") + "dl" +
                              hex("00 01") + cstr("1.38.7.9") + hex("A1") + u16(27015) + cstr("empty,secure") + u64(730);
  auto info = parse_info(payload);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->folder, "csgo");
  EXPECT_EQ(info->game_id, 730u);
  EXPECT_EQ(info->environment, 'l');
  EXPECT_TRUE(info->vac);
  const auto k = parse_keywords(*info->keywords);
  EXPECT_EQ(k.other, (std::vector<std::string>{"empty", "secure"}));
}

TEST(ParseInfo, InvalidUtf8InTheNameBecomesAReplacement) {
  auto info = parse_info(info_head("Best\xFF Server"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->name, "Best\xEF\xBF\xBD Server");
}

TEST(ParseRules, PairsUpToTheCountOrTheFirstCutPair) {
  struct Case {
    const char* what;
    std::string payload;
    RulesList rules;
  };
  const Case cases[] = {
      {"count 0 ignores pairs that follow", hex("45 00 00") + cstr("a") + cstr("1"), {}},
      {"count 5 with 2 complete pairs", hex("45 05 00") + cstr("a") + cstr("1") + cstr("b") + cstr("2"),
       {{"a", "1"}, {"b", "2"}}},
      {"name with nothing after drops the pair", hex("45 02 00") + cstr("a") + cstr("1") + hex("61 00"), {{"a", "1"}}},
      {"name then empty value keeps it", hex("45 02 00") + cstr("a") + cstr("1") + hex("61 00 00"),
       {{"a", "1"}, {"a", ""}}},
      {"value without its 00", hex("45 02 00") + cstr("a") + "1", {}},
      {"count smaller than the pairs present", hex("45 01 00") + cstr("a") + cstr("1") + cstr("b") + cstr("2"),
       {{"a", "1"}}},
      {"raw bytes kept as they are", hex("45 01 00 01 02 00 FF 01 03 00"), {{hex("01 02"), hex("FF 01 03")}}},
  };
  for (const auto& c : cases) {
    auto rules = parse_rules(c.payload);
    ASSERT_TRUE(rules) << c.what;
    EXPECT_EQ(*rules, c.rules) << c.what;
  }
}

TEST(ParseRules, Errors) {
  EXPECT_EQ(parse_rules("").error(), QueryError::truncated());
  EXPECT_EQ(parse_rules(hex("45 01")).error(), QueryError::truncated());
  EXPECT_EQ(parse_rules(hex("49 00 00")).error(), QueryError::malformed("expected A2S_RULES reply, got 0x49"));
}

}  // namespace
}  // namespace vornick
