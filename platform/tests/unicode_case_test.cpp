#include "platform/unicode_case.hpp"

#include <gtest/gtest.h>

namespace {

TEST(UnicodeLowercase, LowersLettersOfEveryScriptAndKeepsTheRest) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"SomeMod", "somemod"},
      {"ÄRA Ölwerk", "ära ölwerk"},
      {"ЖУРНАЛ", "журнал"},
      {"ΔΕΛΤΑ", "δελτα"},
      {"@CF 1.2 [ru]", "@cf 1.2 [ru]"},
      {"已经", "已经"},
      {"", ""},
      {"A\xff" "B", "a\xff" "b"},  // a byte that isn't UTF-8 stays
  };
  for (auto [in, out] : cases) EXPECT_EQ(platform::unicode_lowercase(in), out) << in;
}

}  // namespace
