#include "mods/mod_folders.hpp"

#include <gtest/gtest.h>

#include "fake_home/fake_home.hpp"
#include "mods/workshop_pages.hpp"

namespace {

namespace fs = std::filesystem;
using tarnwick::fake::TempDir;
using tarnwick::fake::write_file;
using namespace tarnwick::mods;

// A library with mod folders named by `ids` in its Workshop content folder.
fs::path library_with(const fs::path& root, std::string_view name, std::initializer_list<const char*> ids) {
  fs::path lib = root / name;
  fs::path content = workshop_content_dirs(std::vector<fs::path>{lib})[0];
  fs::create_directories(content);
  for (const char* id : ids) write_file(content / id / "mod.cpp", "name = \"x\";\n");
  return lib;
}

std::vector<fs::path> content_of(std::initializer_list<fs::path> libs) {
  return workshop_content_dirs(std::vector<fs::path>(libs));
}

TEST(ModFolders, ContentDirsAreFormedWithoutLookingAtTheDisk) {
  const fs::path libs[] = {"/nowhere/a", "/games/b"};
  EXPECT_EQ(workshop_content_dirs(libs),
            (std::vector<fs::path>{"/nowhere/a/steamapps/workshop/content/221100",
                                   "/games/b/steamapps/workshop/content/221100"}));
}

TEST(ModFolders, IdTextsThatAreNoModAreRefusedBeforeAnyFolderIsProbed) {
  // A content folder that would throw on probing isn't needed: nothing is probed.
  const std::vector<fs::path> dirs{"/nowhere/steamapps/workshop/content/221100"};
  for (const char* id : {"", "0", "000", "12a", "-1", "+5", " 5", "123456789012345678901"})
    EXPECT_EQ(find_mod_folder(dirs, id).error(), kNotAWorkshopMod) << '"' << id << '"';
  EXPECT_EQ(find_mod_folder(dirs, "12345678901234567890").error(), kModFolderMissing);  // 20 digits: a mod id text
}

TEST(ModFolders, TheFirstLibraryHoldingTheModWins) {
  TempDir dir;
  auto dirs = content_of({library_with(dir.path(), "one", {"5"}), library_with(dir.path(), "two", {"7"}),
                          library_with(dir.path(), "three", {"7"})});
  EXPECT_EQ(*find_mod_folder(dirs, "7"), fs::canonical(dirs[1] / "7"));
  // The id's text is the folder's name: "007" is another name than "7".
  EXPECT_EQ(find_mod_folder(dirs, "007").error(), kModFolderMissing);
}

TEST(ModFolders, AModMissingEverywhereIsNotOnDisk) {
  TempDir dir;
  auto dirs = content_of({library_with(dir.path(), "one", {"5"}), dir.path() / "no-library"});
  EXPECT_EQ(find_mod_folder(dirs, "6").error(), kModFolderMissing);
}

TEST(ModFolders, AFolderThatLinksOutsideIsRefusedEvenWhenALaterLibraryHasTheModForReal) {
  TempDir dir;
  fs::path first = library_with(dir.path(), "one", {});
  fs::path second = library_with(dir.path(), "two", {"9"});
  auto dirs = content_of({first, second});
  write_file(dir.path() / "elsewhere/9/mod.cpp", "x");
  fs::create_directory_symlink(dir.path() / "elsewhere/9", dirs[0] / "9");
  EXPECT_EQ(find_mod_folder(dirs, "9").error(), kOutsideWorkshop);
  // A file where the folder should be, and a link to another mod of the same
  // content folder (its real path is inside, so it is that folder).
  write_file(dirs[1] / "10", "a file");
  EXPECT_EQ(find_mod_folder(dirs, "10").error(), kOutsideWorkshop);
  fs::create_directory_symlink(dirs[1] / "9", dirs[1] / "11");
  EXPECT_EQ(*find_mod_folder(dirs, "11"), fs::canonical(dirs[1] / "9"));
}

TEST(ModFolders, ADanglingLinkIsNotOnDiskAndAMissingContentFolderIsNamed) {
  TempDir dir;
  fs::path lib = library_with(dir.path(), "one", {});
  auto dirs = content_of({lib});
  fs::create_directory_symlink(dir.path() / "gone", dirs[0] / "12");
  EXPECT_EQ(find_mod_folder(dirs, "12").error(), kModFolderMissing);  // nothing exists under the name
  EXPECT_EQ(ensure_inside_workshop(dir.path() / "no-such-content", dirs[0]).error(), kWorkshopFolderMissing);
  EXPECT_EQ(ensure_inside_workshop(dirs[0], dirs[0] / "13").error(), kModFolderMissing);
}

TEST(ModFolders, TheFolderForDeletingIsTheEntryItselfALinkAsALink) {
  TempDir dir;
  fs::path first = library_with(dir.path(), "one", {});
  fs::path second = library_with(dir.path(), "two", {"9"});
  fs::create_directory_symlink(second, dir.path() / "two-link");
  auto dirs = content_of({first, dir.path() / "two-link"});
  const fs::path real = fs::canonical(dirs[1]);
  fs::create_directory_symlink(dirs[1] / "9", dirs[0] / "11");        // another mod's folder
  fs::create_directory_symlink(dir.path() / "gone", dirs[1] / "12");  // leads nowhere
  write_file(dirs[1] / "13", "a file");
  EXPECT_EQ(*find_mod_folder_entry(dirs, "9"), real / "9");
  EXPECT_EQ(*find_mod_folder_entry(dirs, "11"), fs::canonical(dirs[0]) / "11");
  EXPECT_EQ(*find_mod_folder_entry(dirs, "12"), real / "12");
  EXPECT_EQ(find_mod_folder_entry(dirs, "13").error(), kModFolderMissing);
  EXPECT_EQ(find_mod_folder_entry(dirs, "14").error(), kModFolderMissing);
  EXPECT_EQ(find_mod_folder_entry(dirs, "0").error(), kNotAWorkshopMod);
}

TEST(ModFolders, TheWorkshopFolderWithMostModsIsShownALaterOneWinningATie) {
  TempDir dir;
  fs::path a = library_with(dir.path(), "a", {"1", "2", "3"});
  fs::path b = library_with(dir.path(), "b", {"4", "5", "6"});
  fs::path c = library_with(dir.path(), "c", {"7", "8", "9", "10"});
  fs::path missing = dir.path() / "missing";
  EXPECT_EQ(*find_workshop_folder(content_of({a, b, missing})), fs::canonical(content_of({b})[0]));
  EXPECT_EQ(*find_workshop_folder(content_of({c, b})), fs::canonical(content_of({c})[0]));
  // Links and names that are no ids don't count.
  write_file(dir.path() / "x/mod.cpp", "x");
  fs::path d = library_with(dir.path(), "d", {"11", "notes"});
  fs::create_directory_symlink(dir.path() / "x", content_of({d})[0] / "12");
  fs::create_directory_symlink(dir.path() / "x", content_of({d})[0] / "13");
  EXPECT_EQ(*find_workshop_folder(content_of({a, d})), fs::canonical(content_of({a})[0]));
  EXPECT_EQ(find_workshop_folder(content_of({missing})).error(), kWorkshopFolderMissing);
  EXPECT_EQ(find_workshop_folder({}).error(), kWorkshopFolderMissing);
}

TEST(ModFolders, DisplayPathDropsExtendedPrefixesAndReplacesBadBytes) {
  struct Case {
    std::string path, shown;
  };
  const Case cases[] = {
      {R"(\\?\UNC\nas\games\steamapps\workshop\content\221100\123)", R"(\\nas\games\steamapps\workshop\content\221100\123)"},
      {R"(\\?\C:\Steam\steamapps)", R"(C:\Steam\steamapps)"},
      {"/home/sam/.steam/root", "/home/sam/.steam/root"},
      {"/home/s\xff" "am", "/home/s\xef\xbf\xbd" "am"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_path(c.path), c.shown) << c.path;
}

TEST(ModFolders, APathWithAQuoteOrAControlCharacterIsRefusedBeforeAnythingStarts) {
  int opened = 0;
  FolderOpener opener = [&](const fs::path&, bool) -> std::expected<void, std::string> {
    ++opened;
    return {};
  };
  for (const char* bad : {"/games/a\"b", "/games/a\nb", "/games/a\tb", "/games/a\x7f" "b", "/games/a\xc2\x85" "b"})
    EXPECT_EQ(open_in_explorer(bad, true, opener).error(), kOutsideWorkshop) << bad;
  EXPECT_EQ(opened, 0);
  EXPECT_TRUE(open_in_explorer("/games/Stéam Library/221100/7", true, opener));
  EXPECT_EQ(opened, 1);
}

TEST(ModFolders, TheOpenerIsAskedWithTheFolderAndSelectAndItsFailureIsNamed) {
  std::vector<std::pair<fs::path, bool>> asked;
  FolderOpener ok = [&](const fs::path& p, bool select) -> std::expected<void, std::string> {
    asked.emplace_back(p, select);
    return {};
  };
  EXPECT_TRUE(open_in_explorer("/lib/content/221100/7", true, ok));
  EXPECT_TRUE(open_in_explorer("/lib/content/221100", false, ok));
  EXPECT_EQ(asked, (std::vector<std::pair<fs::path, bool>>{{"/lib/content/221100/7", true}, {"/lib/content/221100", false}}));
  FolderOpener broken = [](const fs::path&, bool) -> std::expected<void, std::string> {
    return std::unexpected("no handler");
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(open_in_explorer("/lib/content/221100/7", true, broken).error(), "Couldn't open the file manager.");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tarnwick: couldn't start the file manager: no handler\n");
}

TEST(WorkshopPages, LinksInTheSteamClientAndOnTheWeb) {
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {workshop_page_url(1559212036, false), "steam://url/CommunityFilePage/1559212036"},
      {workshop_page_url(1559212036, true), "https://steamcommunity.com/sharedfiles/filedetails/?id=1559212036"},
      {workshop_page_url(18446744073709551615u, false), "steam://url/CommunityFilePage/18446744073709551615"},
      {workshop_home_url(false), "steam://url/SteamWorkshopPage/221100"},
      {workshop_home_url(true), "https://steamcommunity.com/app/221100/workshop/"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(WorkshopPages, ALinkThatCouldReadAsAnOptionIsNeverHandedOn) {
  for (const char* bad : {"", "-", "--help", "-steam://open/main"}) {
    EXPECT_FALSE(is_openable_url(bad)) << bad;
    EXPECT_EQ(tarnwick::open_url(bad).error(), tarnwick::kLinkNotOpened) << bad;
  }
  EXPECT_TRUE(is_openable_url("steam://url/CommunityFilePage/1"));
}

}  // namespace
