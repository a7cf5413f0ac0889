#include "report/scrub.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/unicode_case.hpp"
#include "platform/text.hpp"
#include "report/tests/scrub_checks.hpp"

namespace tarnwick::report {
namespace {

std::vector<ScrubPair> pairs(std::string login, std::string persona = "", std::string player = "",
                             std::string computer = "") {
  return {{login, "<user>"}, {persona, "<steam name>"}, {player, "<player>"}, {computer, "<pc>"}};
}

TEST(ScrubPersonalData, Table) {
  struct Case {
    std::string text;
    std::vector<ScrubPair> pairs;
    std::string want;
  };
  const auto alice = pairs("Alice");
  const Case cases[] = {
      // Names, case ignored, inside longer words too; what lies between keeps its case.
      {"alice ALICE Alice aLiCe", alice, "<user> <user> <user> <user>"},
      {"Alicebeth and MalICE", alice, "<user>beth and M<user>"},
      {"Hello ALICE, World", alice, "Hello <user>, World"},
      {"aaaaa", pairs("aaa"), "<user>aa"},  // occurrences don't overlap
      // Short values are never used: two characters, or three bytes that are two characters.
      {"Al was here, al", pairs("Al"), "Al was here, al"},
      {"J\xC3\xB6 j\xC3\xB6", pairs("J\xC3\xB6"), "J\xC3\xB6 j\xC3\xB6"},
      {"Zo\xC3\xAB and ZO\xC3\x8B", pairs("Zo\xC3\xAB"), "<user> and <user>"},
      // Values are trimmed (Unicode white space) before matching; empty or blank ones are skipped.
      {"I am survivor sam", pairs("", "  Survivor Sam\xC2\xA0"), "I am <steam name>"},
      {"   x   ", pairs("   ", "", "\t\n"), "   x   "},
      // Beyond ASCII: full lower-casing.
      {"\xC3\x89LODIE \xC3\xA9lodie", pairs("\xC3\xA9lodie"), "<user> <user>"},
      {"\xD0\x98\xD0\x92\xD0\x90\xD0\x9D", pairs("\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD"), "<user>"},
      // A character whose lower-case form has another length (U+0130, the Kelvin sign), in
      // the text or in the value: that pair is replaced exactly, case-sensitively.
      {"\xC4\xB0 alice Alice", alice, "\xC4\xB0 alice <user>"},
      {"\xE2\x84\xAA ALICE Alice", alice, "\xE2\x84\xAA ALICE <user>"},
      {"\xC4\xB0rem irem \xC4\xB0REM", pairs("\xC4\xB0rem"), "<user> irem \xC4\xB0REM"},
      // The pairs go in order, each on what the one before left.
      {"Alice Smith", pairs("alice", "Alice Smith"), "<user> Smith"},
      {"bob at BOBS-PC", pairs("", "", "bob", "bobs-pc"), "<player> at <player>S-PC"},
      // "-name=" values: up to white space or a double quote.
      {"-name=First Last", {}, "-name=<player> Last"},
      {"a -name=", {}, "a -name=<player>"},
      {"-name=Sam\t-connect=1.2.3.4", {}, "-name=<player>\t-connect=1.2.3.4"},
      {"-name=\"First Last\"", {}, "-name=<player>\"First Last\""},
      {"-name=\"First Last\"", pairs("", "", "First Last"), "-name=<player>\"<player>\""},
      {"x-name=a -name=b", {}, "x-name=<player> -name=<player>"},
      {"-NAME=Sam", {}, "-NAME=Sam"},
      // ... and to the closing quote when the option itself is quoted, as the launch writes it.
      {"\"-name=First Last\" -nopause", {}, "\"-name=<player>\" -nopause"},
      {"\"-name=\" x", {}, "\"-name=<player>\" x"},
      {"\"-name=First Last\r\nnext line", {}, "\"-name=<player>\r\nnext line"},
      {"\"-name=First Last", {}, "\"-name=<player>"},
      // A server password on DayZ's command line is masked the same way.
      {"\"-password=hunter 2\" -connect=1.2.3.4", {}, "\"-password=********\" -connect=1.2.3.4"},
      // Unquoted, the value runs to the next argument that starts with " -", or the end of the line.
      {"-password=open sesame 42", {}, "-password=********"},
      {"-password=open sesame 42 -connect=1.2.3.4:2302", {}, "-password=******** -connect=1.2.3.4:2302"},
      {"-password=a-b c\t-name=Sam", {}, "-password=********\t-name=<player>"},
      {"-password=open sesame\r\n-password=x y\nnext", {}, "-password=********\r\n-password=********\nnext"},
      {"-password= -nopause", {}, "-password=******** -nopause"},
      // Steam ids: exactly 17 ASCII digits beginning 7656119, whatever touches them.
      {"id 76561198000000001.", {}, "id <steam id>."},
      {"x76561198000000001y", {}, "x<steam id>y"},
      {"765611980000000012", {}, "765611980000000012"},         // 18 digits
      {"7656119800000000", {}, "7656119800000000"},             // 16 digits
      {"12345678901234567", {}, "12345678901234567"},           // another beginning
      {"\xEF\xBC\x97" "6561198000000000001", {}, "\xEF\xBC\x97" "6561198000000000001"},  // a full-width 7 is no digit
      {"76561198000000001 76561198000000002", {}, "<steam id> <steam id>"},
      // Invalid bytes become U+FFFD.
      {"a\xFF" "b", {}, "a\xEF\xBF\xBD" "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(scrub_personal_data(c.text, c.pairs), c.want) << c.text;
}

// ---- properties over seeded random texts ----

struct CasePair {
  const char* lower;
  const char* upper;
};
// Letters that none of the placeholders hold, so no value can be found in one,
// each with its other case; every one keeps its length when lower-cased.
constexpr CasePair kLetters[] = {{"b", "B"}, {"f", "F"}, {"g", "G"}, {"h", "H"}, {"k", "K"}, {"o", "O"},
                                 {"q", "Q"}, {"v", "V"}, {"w", "W"}, {"x", "X"}, {"z", "Z"}, {"\xC3\xA0", "\xC3\x80"},
                                 {"\xC3\xA9", "\xC3\x89"}, {"\xCF\x83", "\xCE\xA3"}, {"\xD0\xB6", "\xD0\x96"}};
// Characters whose lower-case form has another length: a text holding one is
// scrubbed case-sensitively.
constexpr const char* kLengthChangers[] = {"\xC4\xB0", "\xE2\x84\xAA", "\xC8\xBA"};
constexpr const char* kNoise[] = {" ",  ".", "\n", "\r\n", "\"", "-name=", "\"-name=", "-password=", "=", "<",
                                  ">",  "7656119", "8000000001", "76561198000000001", "123", "\t", "ü"};

class Random {
 public:
  explicit Random(std::uint32_t seed) : rng_(seed) {}
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }

  // A value of 3 to 8 letters, as letter indexes.
  std::vector<std::size_t> value() {
    std::vector<std::size_t> v(3 + below(6));
    for (auto& i : v) i = below(std::size(kLetters));
    return v;
  }
  std::string spelled(const std::vector<std::size_t>& v, bool mixed) {
    std::string s;
    for (auto i : v) s += mixed && chance(50) ? kLetters[i].upper : kLetters[i].lower;
    return s;
  }
  std::string bytes(std::size_t max) {
    std::string s(below(max + 1), '\0');
    for (auto& c : s) c = static_cast<char>(below(256));
    return s;
  }

 private:
  std::mt19937 rng_;
};


TEST(ScrubPersonalData, AnyBytesGiveValidText) {
  Random r(20261207);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = r.bytes(200);
    const std::vector<ScrubPair> p = {{r.bytes(6), "<user>"}, {r.bytes(6), "<steam name>"}};
    const std::string out = scrub_personal_data(text, p);
    ASSERT_TRUE(platform::is_valid_utf8(out)) << round;
  }
}

TEST(ScrubPersonalData, NoValueNoIdNoNameLeftAndScrubbingAgainChangesNothing) {
  Random r(7656119);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::vector<std::size_t>> values;
    std::vector<std::string> spelled;  // as the pairs hold them
    std::vector<ScrubPair> p = pairs("", "", "", "");
    for (auto& pair : p) {
      if (r.chance(20)) continue;  // not known
      values.push_back(r.value());
      spelled.push_back(r.spelled(values.back(), true));
      pair.value = (r.chance(20) ? " " : "") + spelled.back();
    }
    const bool exact = r.chance(25);
    std::string text;
    for (int piece = 0, n = static_cast<int>(r.below(14)); piece < n; ++piece) {
      if (!values.empty() && r.chance(40)) {
        const std::size_t which = r.below(values.size());
        text += exact && r.chance(50) ? spelled[which] : r.spelled(values[which], true);
      } else if (r.chance(50)) {
        text += kNoise[r.below(std::size(kNoise))];
      } else {
        text += kLetters[r.below(std::size(kLetters))].lower;
      }
    }
    if (exact) {
      std::size_t at = r.below(text.size() + 1);
      while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;  // not inside a character
      text.insert(at, kLengthChangers[r.below(std::size(kLengthChangers))]);
    }

    const std::string out = scrub_personal_data(text, p);
    ASSERT_TRUE(platform::is_valid_utf8(out));
    auto lower_out = platform::lower_case_same_length(out);
    for (const auto& pair : p) {
      if (pair.value.empty()) continue;
      const std::string v(pair.value.substr(pair.value.front() == ' ' ? 1 : 0));
      if (exact) {
        EXPECT_EQ(out.find(v), std::string::npos) << text << " -> " << out;
      } else {
        ASSERT_TRUE(lower_out);
        EXPECT_EQ(lower_out->find(*platform::lower_case_same_length(v)), std::string::npos)
            << text << " -> " << out;
      }
    }
    EXPECT_FALSE(checks::has_steam_id(out)) << out;
    EXPECT_TRUE(checks::every_value_masked(out, "-name=", "<player>")) << out;
    EXPECT_TRUE(checks::every_value_masked(out, "-password=", "********")) << out;
    // What the first pass wrote, placeholders included, stays as it is.
    if (!exact) {
      EXPECT_EQ(scrub_personal_data(out, p), out) << text;
    }
  }
}

}  // namespace
}  // namespace tarnwick::report
