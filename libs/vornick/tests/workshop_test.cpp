/*
 * Checks the form body built for a workshop details request and the reader of the JSON answer,
 * with no network involved. Small helpers wrap a fragment in the surrounding objects, so a case
 * can state just the members it is about. The reader returns either a list of items or an error,
 * whose message tells a failed request from an unreadable answer. A bad member of an item fails
 * the whole answer, whereas an odd entry inside the tags list is skipped.
 */
#include <gtest/gtest.h>

#include "vornick/workshop.hpp"

namespace vornick {
namespace {

// The body is pasted in as it is, so a case can hold duplicates or wrong types that a JSON writer
// might not produce.
std::string envelope(std::string_view body) { return "{\"response\":" + std::string(body) + "}"; }
// The result is fixed at 1, so a refusal comes from the members and not from the result code.
std::string one_item(std::string_view members) {
  return envelope("{\"result\":1,\"resultcount\":1,\"publishedfiledetails\":[{" + std::string(members) + "}]}");
}

TEST(PublishedFileDetailsForm, NumbersInPlainDecimal) {
  const std::uint64_t two[] = {123, 456};
  // The square brackets of the field names are percent-encoded as %5B and %5D, and the index
  // starts at 0.
  EXPECT_EQ(published_file_details_form(two), "itemcount=2&publishedfileids%5B0%5D=123&publishedfileids%5B1%5D=456");
  const std::uint64_t zero[] = {0};
  EXPECT_EQ(published_file_details_form(zero), "itemcount=1&publishedfileids%5B0%5D=0");
  // An empty list still states its count and leaves no trailing ampersand.
  EXPECT_EQ(published_file_details_form({}), "itemcount=0");
  // The largest 64-bit value would be spoiled by a signed or floating-point step on the way to
  // text.
  const std::uint64_t max[] = {18446744073709551615ULL};
  EXPECT_EQ(published_file_details_form(max), "itemcount=1&publishedfileids%5B0%5D=18446744073709551615");
}

TEST(ParsePublishedFileDetails, AFullItem) {
  // The answer mixes quoted and bare numbers: the id, file_size and hcontent_file are strings
  // here, while times and counts are plain. Members with no check below, such as creator and
  // views, must not disturb the reading, nor must the spaces around the document.
  const auto items = parse_published_file_details(R"( {"response":{"result":1,"resultcount":1,"publishedfiledetails":[{
    "publishedfileid":"1559212036","result":1,"creator":"765","creator_app_id":221100,"consumer_app_id":221100,
    "filename":"","file_size":"1234567","file_url":"","hcontent_file":"8400000000000000001","preview_url":"https://x/y.png",
    "hcontent_preview":"1","title":"Community Framework","description":"A framework","time_created":1543000000,
    "time_updated":1700000000,"visibility":0,"banned":0,"ban_reason":"","subscriptions":500000,"favorited":10,
    "lifetime_subscriptions":1,"lifetime_favorited":1,"views":1,"tags":[{"tag":"Mod"},{"tag":"Framework"}]}]}} )");
  ASSERT_TRUE(items) << items.error().message();
  ASSERT_EQ(items->size(), 1u);
  const auto& item = (*items)[0];
  EXPECT_EQ(item.publishedfileid, 1559212036u);
  EXPECT_EQ(item.result, 1u);
  EXPECT_EQ(item.title, "Community Framework");
  EXPECT_EQ(item.file_size, 1234567u);
  // This id is above 2^53, so reading it through a double could change its last digits.
  EXPECT_EQ(item.hcontent_file, 8400000000000000001u);
  EXPECT_EQ(item.time_updated, 1700000000u);
  EXPECT_EQ(item.time_created, 1543000000u);
  EXPECT_EQ(item.consumer_app_id, 221100u);
  EXPECT_EQ(item.subscriptions, 500000u);
  EXPECT_FALSE(item.banned);
  EXPECT_EQ(item.preview_url, "https://x/y.png");
  EXPECT_EQ(item.description, "A framework");
  EXPECT_EQ(item.tags, (std::vector<std::string>{"Mod", "Framework"}));
}

TEST(ParsePublishedFileDetails, ResultAndItemCombinations) {
  struct Case {
    const char* what;
    std::string body;
    std::optional<std::size_t> items;  // nullopt: an error
    std::string message;
  };
  // The same item is used twice below and must come back as two entries, since ids are not merged.
  const std::string item = "{\"publishedfileid\":1}";
  // The result code decides just when there are no items: 9 with two items returns both, 9 with
  // none is an error, and 1 with none is an empty list. A missing result counts as 0 and a missing
  // list as empty.
  const Case cases[] = {
      {"result 1, no items", envelope(R"({"result":1,"publishedfiledetails":[]})"), 0, ""},
      {"result 1, no list", envelope(R"({"result":1})"), 0, ""},
      {"result 9, no items", envelope(R"({"result":9,"publishedfiledetails":[]})"), std::nullopt,
       "HTTP error: workshop details failed (result 9)"},
      {"result 9 with items", envelope("{\"result\":9,\"publishedfiledetails\":[" + item + "," + item + "]}"), 2, ""},
      {"nothing at all", envelope("{}"), std::nullopt, "HTTP error: workshop details failed (result 0)"},
      {"no response", R"({"other":{}})", std::nullopt, "malformed reply: workshop details JSON: missing field `response`"},
  };
  for (const auto& c : cases) {
    const auto items = parse_published_file_details(c.body);
    // This has to stop the test on a mismatch, because the branches below dereference one side or
    // the other.
    ASSERT_EQ(items.has_value(), c.items.has_value()) << c.what;
    if (items) {
      EXPECT_EQ(items->size(), *c.items) << c.what;
    } else {
      EXPECT_EQ(items.error().message(), c.message) << c.what;
    }
  }
}

TEST(ParsePublishedFileDetails, MemberForms) {
  struct Case {
    const char* members;
    bool ok;
  };
  // 18446744073709551616 is 2^64, one above the largest id, and is refused both quoted and bare;
  // 4294967296 is 2^32 and too large for result. Which members may be quoted differs: file_size
  // takes "5", time_updated does not. A quoted id may have spaces around it or a leading plus.
  // Unknown members are skipped at any depth, but a known one given twice is refused even when
  // both values agree.
  const Case cases[] = {
      {R"("publishedfileid":123)", true},
      {R"("publishedfileid":"123")", true},
      {R"("publishedfileid":" 123 ")", true},
      {R"("publishedfileid":"+123")", true},
      {R"("publishedfileid":"12a")", false},
      {R"("publishedfileid":-5)", false},
      {R"("publishedfileid":1.0)", false},
      {R"("publishedfileid":"")", false},
      {R"("publishedfileid":"18446744073709551616")", false},
      {R"("publishedfileid":18446744073709551616)", false},
      {R"("publishedfileid":null)", false},
      {R"("title":"x")", false},  // no publishedfileid
      {R"("publishedfileid":1,"time_updated":"5")", false},
      {R"("publishedfileid":1,"file_size":"5")", true},
      {R"("publishedfileid":1,"result":4294967296)", false},
      {R"("publishedfileid":1,"banned":"1")", false},
      {R"("publishedfileid":1,"banned":-1)", false},
      {R"("publishedfileid":1,"title":null)", false},
      {R"("publishedfileid":1,"tags":{})", false},
      {R"("publishedfileid":1,"title":"a","title":"b")", false},
      {R"("publishedfileid":1,"publishedfileid":1)", false},
      {R"("publishedfileid":1,"unknown":{"deep":[1,2,{"x":null}]})", true},
  };
  for (const auto& c : cases) {
    const auto items = parse_published_file_details(one_item(c.members));
    EXPECT_EQ(items.has_value(), c.ok) << c.members << (items ? "" : " -> " + items.error().message());
    if (!items) {
      // A wrong type or range is reported in the same way as broken JSON. The rest of the message
      // is left open here.
      EXPECT_TRUE(items.error().message().starts_with("malformed reply: workshop details JSON: "));
    }
  }
}

TEST(ParsePublishedFileDetails, BannedAndTags) {
  // An empty optional stands for a failed parse, so a failure cannot pass for "not banned".
  auto banned = [](std::string_view value) {
    auto items = parse_published_file_details(one_item("\"publishedfileid\":1,\"banned\":" + std::string(value)));
    return items ? std::optional<bool>((*items)[0].banned) : std::nullopt;
  };
  // The value goes in as raw JSON, so this is the bare number 1; the quoted form is refused in
  // MemberForms.
  EXPECT_EQ(banned("1"), true);
  EXPECT_EQ(banned("0"), false);
  EXPECT_EQ(banned("true"), true);
  EXPECT_EQ(banned("false"), false);

  auto tags = [](std::string_view value) {
    auto items = parse_published_file_details(one_item("\"publishedfileid\":1,\"tags\":" + std::string(value)));
    // On failure this gives a marker that no case expects, so that it differs from an empty tag
    // list.
    return items ? (*items)[0].tags : std::vector<std::string>{"<failed>"};
  };
  // A null list of tags means no tags, unlike a null title, which fails the answer.
  EXPECT_EQ(tags("null"), std::vector<std::string>{});
  // A tag may be an object or a plain string, and its text is trimmed.
  EXPECT_EQ(tags(R"([{"tag":" Map "},"Weapons",5,{"name":"x"}])"), (std::vector<std::string>{"Map", "Weapons"}));
  // objects that are not tags are skipped, not fatal
  EXPECT_EQ(tags(R"([{"tag":"a","tag":"b"},{"tag":7},{"tag":"  "},"",[["x"]],"ok"])"), std::vector<std::string>{"ok"});
}

TEST(ParsePublishedFileDetails, DuplicatesInEveryStructureAndSyntax) {
  // Duplicates are refused at the outermost level and inside response, even with equal values.
  EXPECT_FALSE(parse_published_file_details(R"({"response":{"result":1},"response":{"result":1}})"));
  EXPECT_FALSE(parse_published_file_details(envelope(R"({"result":1,"result":1})")));
  // An explicit null list is refused, although leaving the list out is accepted.
  EXPECT_FALSE(parse_published_file_details(envelope(R"({"result":1,"publishedfiledetails":null})")));
  EXPECT_FALSE(parse_published_file_details(envelope(R"({"result":1.5})")));
  // Text after the closing brace is refused; white space there is accepted, as the case further
  // down shows.
  EXPECT_FALSE(parse_published_file_details("{\"response\":{\"result\":1}} x"));
  EXPECT_FALSE(parse_published_file_details("[]"));
  EXPECT_FALSE(parse_published_file_details(""));
  EXPECT_TRUE(parse_published_file_details(" \n{\"response\":{\"result\":1}}\n "));
  // A parser that recurses once for each bracket could run out of stack at 100000 levels; it has
  // to come back with an error instead.
  const auto deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(parse_published_file_details(R"({"x":)" + deep + "}"));
}

}  // namespace
}  // namespace vornick
