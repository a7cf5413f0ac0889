#include "platform/text.hpp"

#include <gtest/gtest.h>

namespace {

const std::string fffd = "\xEF\xBF\xBD";

TEST(IsValidUtf8, Table) {
  struct Case { std::string_view text; bool ok; };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9", true},               // é
      {"\xF0\x9F\x98\x80", true},       // emoji
      {"\xC0\xAF", false},              // overlong
      {"\xED\xA0\x80", false},          // surrogate
      {"\xF4\x90\x80\x80", false},      // above U+10FFFF
      {"\xE2\x82", false},              // cut short
      {"\x80", false},                  // lone continuation
  };
  for (const auto& c : cases) EXPECT_EQ(platform::is_valid_utf8(c.text), c.ok) << c.text;
}

TEST(ToUtf8Lossy, ReplacesEachInvalidPieceOnce) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"Zo\xC3\xAB", "Zo\xC3\xAB"},                       // valid two-byte letter stays
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},           // valid four-byte character stays
      {"a\xFF" "b", "a" + fffd + "b"},                    // a byte that never starts anything
      {"a\xE2\x82" "b", "a" + fffd + "b"},                // cut three-byte sequence: one mark
      {"\xE2\x82", fffd},                                 // cut at the end
      {"\xC0\xAF", fffd + fffd},                          // overlong form
      {"\xED\xA0\x80", fffd + fffd + fffd},               // surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},     // above U+10FFFF
  };
  for (const auto& c : cases) {
    auto got = platform::to_utf8_lossy(c.in);
    EXPECT_EQ(got, c.out) << c.in;
    EXPECT_TRUE(platform::is_valid_utf8(got));
  }
}

TEST(NextCodePoint, ReadsCharactersAndStepsOverInvalidPiecesWhole) {
  const std::string text = "a\xC3\xA9\xE2\x82x\xF0\x9F\x98\x80\xC0";
  std::vector<long> got;
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < text.size();) {
    got.push_back(platform::next_code_point(text, i));
    at.push_back(i);
  }
  EXPECT_EQ(got, (std::vector<long>{'a', 0xE9, -1, 'x', 0x1F600, -1}));
  EXPECT_EQ(at, (std::vector<std::size_t>{1, 3, 5, 6, 10, 11}));
}

}  // namespace
