#include "mods/workshop_manifest.hpp"

#include <gtest/gtest.h>

namespace {

using tarnwick::mods::AcfItem;
using tarnwick::mods::item_outdated;
using tarnwick::mods::parse_appworkshop_acf;
using tarnwick::mods::workshop_id_of_key;

TEST(ItemOutdated, ManifestIdsDecideWhenBothAreUsableElseTheTimes) {
  auto item = [](std::string manifest, std::optional<std::string> latest, std::uint64_t time,
                 std::optional<std::uint64_t> latest_time) {
    AcfItem a;
    a.manifest = std::move(manifest);
    a.latest_manifest = std::move(latest);
    a.timeupdated = time;
    a.latest_timeupdated = latest_time;
    return a;
  };
  const struct {
    const char* what;
    AcfItem item;
    bool outdated;
  } cases[] = {
      {"ids differ", item("11", "12", 100, 100), true},
      {"ids equal, though the times say older", item("11", "11", 100, 200), false},
      {"latest id 0: times decide, older", item("11", "0", 100, 200), true},
      {"installed id empty: times decide, equal", item("", "12", 200, 200), false},
      {"installed id 0: times decide, older", item("0", "12", 100, 200), true},
      {"no latest id, no latest time", item("11", std::nullopt, 100, std::nullopt), false},
      {"newer on disk than Steam's latest time", item("0", std::nullopt, 300, 200), false},
      {"ids compared byte for byte", item("011", "11", 100, 100), true},
  };
  for (const auto& c : cases) EXPECT_EQ(item_outdated(c.item), c.outdated) << c.what;
}

TEST(WorkshopIdOfKey, PlusAndDigitsWithin64Bits) {
  const struct {
    std::string_view key;
    std::optional<std::uint64_t> id;
  } cases[] = {
      {"17", 17}, {"+17", 17}, {"0017", 17}, {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt},
      {"-17", std::nullopt}, {"17a", std::nullopt}, {"++17", std::nullopt}, {" 17", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(workshop_id_of_key(c.key), c.id) << c.key;
}

TEST(ParseAppworkshopAcf, ReadsBothBlocksInAnyLetterCase) {
  auto m = parse_appworkshop_acf(R"(
    "appworkshop" {
      "appid" "221100"
      "WORKSHOPITEMSINSTALLED" {
        "11" { "Size" "1024" "timeupdated" "100" "manifest" "501" }
        "+17" { "size" "junk" "manifest" { } }
        "-5" { "size" "1" }
        "5a" { "size" "1" }
        "" { "size" "1" }
        "18446744073709551616" { "size" "1" }
        "20" "not an object"
      }
      "WorkshopItemDetails" {
        "11" { "manifest" "999" "timeupdated" "999" "latest_manifest" "502"
               "latest_timeupdated" "200" "bytesdownloaded" "5" "bytestodownload" "9" }
        "17" "text instead of an object"
        "30" { "manifest" "701" "timeupdated" "300" "latest_manifest" "702" "bytestodownload" "7" }
        "30" { "manifest" "801" "timeupdated" "400" "latest_timeupdated" "500" }
      }
    })");
  ASSERT_EQ(m.installed.size(), 3u);
  const AcfItem& a = m.installed.at(11);
  EXPECT_EQ(a.size, 1024u);
  EXPECT_EQ(a.timeupdated, 100u);
  EXPECT_EQ(a.manifest, "501");  // never taken from the details block
  EXPECT_EQ(a.latest_manifest, "502");
  EXPECT_EQ(a.latest_timeupdated, 200u);
  EXPECT_EQ(a.bytesdownloaded, 5u);
  EXPECT_EQ(a.bytestodownload, 9u);
  EXPECT_TRUE(item_outdated(a));

  const AcfItem& b = m.installed.at(17);  // "+17"; bad numbers become 0, an object manifest empty
  EXPECT_EQ(b.size, 0u);
  EXPECT_EQ(b.manifest, "");
  EXPECT_EQ(b.latest_manifest, std::nullopt);  // its details child is text
  EXPECT_EQ(m.installed.at(20), AcfItem{});

  // Not installed, named twice: the first child's manifest and time stay, the
  // optional fields come from the second, absent where it has none.
  ASSERT_EQ(m.details_only.size(), 1u);
  const AcfItem& c = m.details_only.at(30);
  EXPECT_EQ(c.manifest, "701");
  EXPECT_EQ(c.timeupdated, 300u);
  EXPECT_EQ(c.size, 0u);
  EXPECT_EQ(c.latest_manifest, std::nullopt);
  EXPECT_EQ(c.latest_timeupdated, 500u);
  EXPECT_EQ(c.bytestodownload, std::nullopt);
}

TEST(ParseAppworkshopAcf, InstalledWithoutDetailsIsNeverOutdated) {
  auto m = parse_appworkshop_acf(
      R"("AppWorkshop" { "WorkshopItemsInstalled" { "11" { "manifest" "1" "timeupdated" "5" } } })");
  ASSERT_TRUE(m.installed.contains(11));
  EXPECT_FALSE(item_outdated(m.installed.at(11)));
}

TEST(ParseAppworkshopAcf, DamageKeepsWhatCameBefore) {
  const struct {
    const char* what;
    std::string_view text;
    std::size_t installed;
  } cases[] = {
      {"an unterminated quote after the first item",
       R"("AppWorkshop" { "WorkshopItemsInstalled" { "11" { "size" "1" } "12" { "size" "2)", 2},
      {"a stray brace at the top before the document", R"(} "AppWorkshop" { "WorkshopItemsInstalled" { "11" { } } })", 0},
      {"no appworkshop entry", R"("Other" { "WorkshopItemsInstalled" { "11" { } } })", 0},
      {"appworkshop is text", R"("AppWorkshop" "x" "AppWorkshop" { "WorkshopItemsInstalled" { "11" { } } })", 0},
      {"empty", "", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_appworkshop_acf(c.text).installed.size(), c.installed) << c.what;
  // The key that waited for a value is dropped, yet the item before it stays.
  auto m = parse_appworkshop_acf(R"("AppWorkshop" { "WorkshopItemsInstalled" { "11" { "size" "1" "manifest" "unfinished)");
  ASSERT_TRUE(m.installed.contains(11));
  EXPECT_EQ(m.installed.at(11).size, 1u);
  EXPECT_EQ(m.installed.at(11).manifest, "");
}

}  // namespace
