#include "platform/utf8.hpp"

#include <gtest/gtest.h>

#include "platform/text.hpp"

namespace {

TEST(ToUtf8Lossy, ReplacesEachInvalidSequenceOnce) {
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"Zo\xC3\xAB", "Zo\xC3\xAB"},                       // valid two-byte letter stays
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},           // valid four-byte character stays
      {"a\xFF" "b", "a" + fffd + "b"},                    // a byte that never starts anything
      {"a\xE2\x82" "b", "a" + fffd + "b"},                // cut three-byte sequence: one mark
      {"\xC0\xAF", fffd + fffd},                          // overlong form
      {"\xED\xA0\x80", fffd + fffd + fffd},               // surrogate
      {"\xE2\x82", fffd},                                 // cut at the end
  };
  for (const auto& c : cases) {
    auto got = platform::to_utf8_lossy(c.in);
    EXPECT_EQ(got, c.out) << c.in;
    EXPECT_TRUE(platform::is_valid_utf8(got));
  }
}

}  // namespace
