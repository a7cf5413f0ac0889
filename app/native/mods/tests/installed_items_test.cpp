#include "mods/installed_items.hpp"

#include <gtest/gtest.h>

#include "fake_home/fake_home.hpp"

namespace {

namespace fs = std::filesystem;
using tarnwick::fake::FakeHome;
using tarnwick::fake::TempDir;
using tarnwick::fake::WorkshopItem;
using tarnwick::fake::write_file;
using tarnwick::mods::find_installed_item;
using tarnwick::mods::installed_workshop_items;

TEST(InstalledWorkshopItems, FirstLibraryWithContentWinsWithItsOwnManifestRecord) {
  TempDir dir;
  FakeHome h(dir.path());
  const fs::path a = h.add_library("A"), b = h.add_library("B");
  const WorkshopItem in_a[] = {{.id = 1, .manifest = "a1"}, {.id = 2, .in_manifest = false}};
  const WorkshopItem in_b[] = {{.id = 1, .manifest = "b1"},
                               {.id = 3, .manifest = "b3", .latest_manifest = "b3-new"},
                               {.id = 4, .manifest = "b4"}};
  h.add_workshop_items(a, in_a);
  h.add_workshop_items(b, in_b);
  // Library A holds an empty folder for 4 and a manifest record for it: B's
  // copy counts. A manifest record without any folder is not installed.
  fs::create_directories(a / "steamapps/workshop/content/221100/4");
  const fs::path libs[] = {a, b};
  auto items = installed_workshop_items(libs);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items.at(1).folder, a / "steamapps/workshop/content/221100/1");
  EXPECT_EQ(items.at(1).acf->manifest, "a1");
  EXPECT_FALSE(items.at(2).acf);  // on disk, not in the manifest
  EXPECT_EQ(items.at(4).folder, b / "steamapps/workshop/content/221100/4");
  EXPECT_EQ(items.at(4).acf->manifest, "b4");

  auto three = find_installed_item(items, 3);
  ASSERT_TRUE(three);
  EXPECT_TRUE(three->outdated);
  EXPECT_FALSE(find_installed_item(items, 2)->outdated);  // no record: never outdated
  EXPECT_FALSE(find_installed_item(items, 99));
}

TEST(InstalledWorkshopItems, OnlyRealFoldersNamedByIdsCount) {
  TempDir dir;
  FakeHome h(dir.path());
  const fs::path lib = h.add_library("L");
  const fs::path content = lib / "steamapps/workshop/content/221100";
  write_file(content / "7/mod.cpp", "name = \"Seven\";\n");
  write_file(content / "not-an-id/mod.cpp", "x");
  write_file(content / "8", "a file, not a folder");
  write_file(dir.path() / "elsewhere/mod.cpp", "x");
  fs::create_directory_symlink(dir.path() / "elsewhere", content / "9");  // a link is not an install
  // "+10" reads as id 10, whose folder is content/10: there is none.
  write_file(content / "+10/mod.cpp", "x");
  const fs::path libs[] = {lib, dir.path() / "missing-library"};
  auto items = installed_workshop_items(libs);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(items.contains(7));
}

TEST(WorkshopLibraryPaths, OneRecordPerLibraryWithBothMaps) {
  TempDir dir;
  FakeHome h(dir.path());
  const fs::path lib = h.add_library("L");
  const WorkshopItem items[] = {{.id = 5}};
  h.add_workshop_items(lib, items);
  const fs::path libs[] = {lib, dir.path() / "nowhere"};
  auto got = tarnwick::mods::workshop_library_paths(libs);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].content, lib / "steamapps/workshop/content/221100");
  EXPECT_EQ(got[0].downloads, lib / "steamapps/workshop/downloads");
  EXPECT_EQ(got[0].temp, lib / "steamapps/workshop/temp");
  EXPECT_TRUE(got[0].manifest.installed.contains(5));
  EXPECT_TRUE(got[1].manifest.installed.empty());
}

}  // namespace
