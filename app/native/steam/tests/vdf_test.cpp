/*
 * Checks two readers of Valve's VDF text format and the lexer tested beside them. The strict
 * reader, parse, returns a document that is looked up by key, or a false result when the text is
 * malformed. The forgiving reader, parse_vdf, works through a VdfCursor and keeps the entries it
 * completed before a break. Lexer cases flatten the input into a token list, while forgiving cases
 * flatten the entry tree into a short string, so that whole results can be compared at once.
 */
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
  // ASSERT stops the test here, because the lines below dereference doc; the null checks on hkcu
  // and Inner serve the same end.
  ASSERT_TRUE(doc);
  const auto* hkcu = doc->path({"registry", "hkcu"});  // keys ignore ASCII case
  ASSERT_NE(hkcu, nullptr);
  EXPECT_EQ(hkcu->value("path"), "C:\\Games\\Steam");
  EXPECT_EQ(hkcu->value("Quote"), "say \"hi\"");
  // The strict reader keeps the backslash of an unknown escape, so a\qb stays four characters
  // long.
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
  // The depth is large enough that one stack frame per brace could exhaust the stack, so returning
  // at all is part of what is tested.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "\"k\" {";
  EXPECT_FALSE(parse(deep));
  std::string fine;
  for (int i = 0; i < 10; ++i) fine += "\"k\" {";
  for (int i = 0; i < 10; ++i) fine += "}";
  EXPECT_TRUE(parse(fine));
}

}  // namespace

namespace {

using tarnwick::parse_vdf;
using tarnwick::vdf_next_token;
using tarnwick::VdfCursor;
using tarnwick::VdfEntry;
using tarnwick::VdfEscapes;
using tarnwick::VdfToken;
using Kind = VdfToken::Kind;

// Collects tokens until kEnd, which is not stored. Input cut off inside quotes therefore shows up
// only as a shorter list; the cursor's cut flag has its own test.
std::vector<VdfToken> tokens(std::string_view text, VdfEscapes escapes = VdfEscapes::kTakeByte) {
  VdfCursor c{text};
  std::vector<VdfToken> out;
  for (;;) {
    auto t = vdf_next_token(c, escapes);
    if (t.kind == Kind::kEnd) return out;
    out.push_back(std::move(t));
  }
}

// word and quoted differ only in the last field, which records whether the text stood in quotes.
VdfToken word(std::string t) { return {Kind::kText, std::move(t), false}; }
VdfToken quoted(std::string t) { return {Kind::kText, std::move(t), true}; }
const VdfToken kOpen{Kind::kOpen, "", false};
const VdfToken kClose{Kind::kClose, "", false};

TEST(VdfLexer, TokensOfTheOneLexer) {
  const struct {
    const char* what;
    std::string_view text;
    std::vector<VdfToken> want;
  } cases[] = {
      {"escapes: quote, line feed, tab, doubled backslash, any other letter alone",
       R"("a\"b" "c\nd" "e\tf" "g\\h" "i\qj")",
       {quoted("a\"b"), quoted("c\nd"), quoted("e\tf"), quoted("g\\h"), quoted("iqj")}},
      {"bare words end at space, quote and braces", "ab\"cd\"{e}f",
       {word("ab"), quoted("cd"), kOpen, word("e"), kClose, word("f")}},
      {"two slashes inside a word belong to it", "http://x y", {word("http://x"), word("y")}},
      {"two slashes where a token may begin start a comment", "a //c \"d\"\n\"e\"", {word("a"), quoted("e")}},
      {"form feed is white space, vertical tab is not", "a\fb\vc", {word("a"), word("b\vc")}},
      {"invalid UTF-8 becomes U+FFFD", "\"a\xff\"", {quoted("a\xEF\xBF\xBD")}},
      {"an unterminated quote ends the input, dropping its text", "\"a\" \"bc", {quoted("a")}},
      {"a backslash at the very end ends the input too", "\"a\" \"b\\", {quoted("a")}},
      {"an empty quoted text is a token", "\"\"", {quoted("")}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens(c.text), c.want) << c.what;
  // The strict reader's rule: unknown escapes keep their backslash.
  EXPECT_EQ(tokens(R"("i\qj" "\"\\")", VdfEscapes::kKeepBackslash),
            (std::vector<VdfToken>{quoted("i\\qj"), quoted("\"\\")}));
}

TEST(VdfLexer, CutIsSetOnlyWhenTheTextEndsInsideQuotes) {
  VdfCursor open{"\"a"};
  EXPECT_EQ(vdf_next_token(open).kind, Kind::kEnd);
  EXPECT_TRUE(open.cut);
  // Both bytes, the quote and the a, are consumed: the cursor stays at the end of the text instead
  // of returning to the opening quote.
  EXPECT_EQ(open.pos, 2u);
  VdfCursor plain{"  "};
  EXPECT_EQ(vdf_next_token(plain).kind, Kind::kEnd);
  EXPECT_FALSE(plain.cut);
}

// Starts at depth 0 and discards the cursor, so text left after an early stop, such as b 2 in "a 1
// } b 2", goes unnoticed here.
std::vector<VdfEntry> forgiving(std::string_view text) {
  VdfCursor c{text};
  return parse_vdf(c, 0);
}

// "key=text" or "key{...}" per entry, for compact comparison.
std::string show(const std::vector<VdfEntry>& entries) {
  std::string out;
  for (const auto& e : entries) {
    if (!out.empty()) out += ' ';
    out += e.key;
    // An empty object prints as k{} and an empty text as k=, so the two stay distinct.
    out += e.is_object ? "{" + show(e.children) + "}" : "=" + e.text;
  }
  return out;
}

// In "a { b } c 3" the brace drops the waiting key b yet still closes a, which is why c lands at
// the top level.
TEST(VdfForgivingReader, KeepsWhatItReadBeforeABreak) {
  const struct {
    const char* what;
    std::string_view text;
    const char* want;
  } cases[] = {
      {"nested objects and repeated keys", "a { b 1 b 2 } c 3", "a{b=1 b=2} c=3"},
      {"an unterminated quote drops the waiting key", "a 1 b { c 2 } d \"oops", "a=1 b{c=2}"},
      {"a stray close brace at the top ends the document", "a 1 } b 2", "a=1"},
      {"a key followed by a close brace is dropped", "a { b } c 3", "a{} c=3"},
      {"an open brace as a key ends the document", "a 1 { b 2 }", "a=1"},
      {"an object never closed keeps its entries", "a { b 1", "a{b=1}"},
      {"empty text", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(show(forgiving(c.text)), c.want) << c.what;
}

TEST(VdfForgivingReader, ObjectsBelowDepthThirtyTwoLoseTheirChildrenToTheirParent) {
  // Builds 33 nested objects with one pair in the innermost. As k33 takes no tokens, the first
  // close brace ends k32, the next 31 end k31 to k1, and the last is a stray that ends the
  // document.
  std::string text;
  for (int i = 1; i <= 33; ++i) text += "k" + std::to_string(i) + " { ";
  text += "x y ";
  for (int i = 1; i <= 33; ++i) text += "} ";
  auto top = forgiving(text);
  const std::vector<VdfEntry>* level = &top;
  for (int i = 1; i <= 32; ++i) {
    // The size must be asserted first, since front() on an empty vector is undefined behaviour.
    ASSERT_EQ(level->size(), 1u) << "depth " << i;
    ASSERT_EQ(level->front().key, "k" + std::to_string(i));
    level = &level->front().children;
  }
  // The object at depth 33 gets nothing; its tokens land in k32, and its
  // close brace ends k32.
  EXPECT_EQ(show(*level), "k33{} x=y");
  // Nothing nests deeper, however deep the text goes.
  std::string deep;
  // The first 32 objects nest; the other 99968 end up side by side as empty entries of the 32nd,
  // leaving a single entry at the top.
  for (int i = 0; i < 100000; ++i) deep += "k {";
  EXPECT_EQ(forgiving(deep).size(), 1u);
}

}  // namespace
