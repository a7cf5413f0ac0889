#include "mods/installed_items.hpp"

#include <gtest/gtest.h>

#include "fake_home/fake_home.hpp"

namespace {

namespace fs = std::filesystem;
using tarnwick::WorkshopItemDetails;
using tarnwick::fake::FakeHome;
using tarnwick::fake::TempDir;
using tarnwick::fake::WorkshopItem;

TEST(UpdateDue, ManifestsDecideWhenBothAreKnownElseTimes) {
  const struct {
    const char* what;
    WorkshopItemDetails d;
    bool due;
  } cases[] = {
      {"manifests differ", {"11", "12", 100, 100}, true},
      {"manifests equal though the times say older", {"11", "11", 100, 200}, false},
      {"manifest 0, older time", {"0", "12", 100, 200}, true},
      {"manifest 0, equal times", {"0", "12", 200, 200}, false},
      {"latest manifest empty, older time", {"11", "", 100, 200}, true},
      {"no latest manifest, no latest time", {"11", std::nullopt, 100, std::nullopt}, false},
      {"newer on disk than Steam's latest time", {"0", std::nullopt, 300, 200}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(tarnwick::update_due(c.d), c.due) << c.what;
}

TEST(WorkshopItemDetails, ReadsTheDetailsSection) {
  auto details = tarnwick::workshop_item_details(
      "\"AppWorkshop\"\n{\n\t\"WorkshopItemDetails\"\n\t{\n"
      "\t\t\"11\"\n\t\t{\n\t\t\t\"manifest\"\t\"5\"\n\t\t\t\"timeupdated\"\t\"100\"\n"
      "\t\t\t\"latest_timeupdated\"\t\"200\"\n\t\t\t\"latest_manifest\"\t\"6\"\n\t\t}\n"
      "\t\t\"12\"\n\t\t{\n\t\t\t\"timeupdated\"\t\"junk\"\n\t\t}\n"
      "\t\t\"not-an-id\"\n\t\t{\n\t\t}\n"
      "\t}\n}\n");
  ASSERT_EQ(details.size(), 2u);
  const auto& a = details.at(11);
  EXPECT_EQ(a.manifest, "5");
  EXPECT_EQ(a.latest_manifest, "6");
  EXPECT_EQ(a.timeupdated, 100u);
  EXPECT_EQ(a.latest_timeupdated, 200u);
  EXPECT_EQ(details.at(12).latest_manifest, std::nullopt);
  EXPECT_TRUE(tarnwick::workshop_item_details("\"AppWorkshop\" {").empty());
}

TEST(InstalledWorkshopItems, FirstLibraryWinsAndEmptyFoldersDoNotCount) {
  TempDir dir;
  FakeHome h(dir.path());
  const fs::path a = h.add_library("A"), b = h.add_library("B");
  const WorkshopItem in_a[] = {{.id = 1, .manifest = "a1"}, {.id = 2, .in_manifest = false}};
  const WorkshopItem in_b[] = {{.id = 1, .manifest = "b1"}, {.id = 3, .manifest = "b3"}};
  h.add_workshop_items(a, in_a);
  h.add_workshop_items(b, in_b);
  fs::create_directories(b / "steamapps/workshop/content/221100/4");  // an empty folder
  const fs::path libs[] = {a, b};
  auto items = tarnwick::installed_workshop_items(libs);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items.at(1).library, a);
  EXPECT_EQ(items.at(1).details->manifest, "a1");
  EXPECT_FALSE(items.at(2).details);  // on disk, but not in the manifest
  EXPECT_EQ(items.at(3).details->manifest, "b3");
}

}  // namespace
