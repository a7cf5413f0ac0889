#include "steam/vdf.hpp"

#include <gtest/gtest.h>

namespace {

using tarnwick::vdf::parse;

TEST(Vdf, ReadsNestedBlocksCommentsAndEscapes) {
  auto doc = parse(
      "\xEF\xBB\xBF// Steam writes no comments, but hand-edited files have them\n"
      "\"Registry\"\n{\n\t\"HKCU\"\n\t{\n"
      "\t\t\"Path\"\t\t\"C:\\\\Games\\\\Steam\"\n"
      "\t\t\"Quote\"\t\"say \\\"hi\\\"\"\n"
      "\t\t\"Odd\"\t\"a\\qb\"\n"
      "\t\t\"Empty\"\t\"\"\n"
      "\t\t\"Inner\" { \"k\" \"v\" }\n"
      "\t}\n}\n");
  ASSERT_TRUE(doc);
  const auto* hkcu = doc->path({"registry", "hkcu"});  // keys ignore ASCII case
  ASSERT_NE(hkcu, nullptr);
  EXPECT_EQ(hkcu->value("path"), "C:\\Games\\Steam");
  EXPECT_EQ(hkcu->value("Quote"), "say \"hi\"");
  EXPECT_EQ(hkcu->value("Odd"), "a\\qb");
  EXPECT_EQ(hkcu->value("Empty"), "");
  EXPECT_EQ(hkcu->value("Inner"), std::nullopt);  // a block is not a value
  ASSERT_NE(hkcu->find("Inner"), nullptr);
  EXPECT_EQ(hkcu->find("Inner")->value("k"), "v");
}

TEST(Vdf, RejectsBrokenDocuments) {
  const char* broken[] = {
      "\"a\" {",               // block never closed
      "\"a\" \"b\" }",         // closing brace at the top
      "\"a\"",                 // key without value
      "\"a\" \"b",             // string never closed
      "a b",                   // bare words
      "\"a\" { \"b\" }",       // key without value inside a block
  };
  for (auto text : broken) EXPECT_FALSE(parse(text)) << text;
  EXPECT_TRUE(parse(""));  // an empty document is an empty block
}

TEST(Vdf, NestingBeyondAnyRealFileIsRefusedNotOverflowed) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "\"k\" {";
  EXPECT_FALSE(parse(deep));
  std::string fine;
  for (int i = 0; i < 10; ++i) fine += "\"k\" {";
  for (int i = 0; i < 10; ++i) fine += "}";
  EXPECT_TRUE(parse(fine));
}

}  // namespace
