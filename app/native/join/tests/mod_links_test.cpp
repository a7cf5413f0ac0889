#include "join/mod_links.hpp"

#include <gtest/gtest.h>

#include "fake_home/fake_home.hpp"
#include "join/link_names.hpp"
#include "platform/fs.hpp"
#include "platform/tests/failing_dir_reads.hpp"

namespace tarnwick::join {
namespace {

namespace fs = std::filesystem;
using fake::TempDir;
using fake::write_file;

TEST(LinkNames, SafeUniqueAndNamedByTheBestTitle) {
  const struct {
    const char* what;
    std::vector<std::pair<std::uint64_t, std::string>> mods;
    std::vector<std::string> want;
  } cases[] = {
      {"bad characters, each run one underscore", {{1, "Base: Core | Tools"}}, {"@Base_ Core _ Tools"}},
      {"blank gives the id", {{2, ""}, {3, "   "}}, {"@2", "@3"}},
      {"only colons", {{4, ":::"}}, {"@_"}},
      {"same name in other letter case", {{5, "Weapons"}, {6, "weapons"}}, {"@Weapons", "@weapons_6"}},
      {"controls and the others", {{7, "a\tb\x01/c\\d*e?f\"g<h>i;j"}}, {"@a_b_c_d_e_f_g_h_i_j"}},
      {"spaces, dots and other letters stay", {{8, " Été.v2 "}}, {"@ Été.v2 "}},
  };
  for (const auto& c : cases) EXPECT_EQ(link_names(c.mods), c.want) << c.what;
}

TEST(LinkNames, ALongTitleIsCutOnACharacterBoundaryBeforeTheSuffix) {
  std::string cyrillic;
  for (int i = 0; i < 150; ++i) cyrillic += "\xD0\x96";  // 300 bytes
  const std::vector<std::pair<std::uint64_t, std::string>> mods = {{1, cyrillic}, {2, cyrillic}};
  const auto names = link_names(mods);
  // "@" and 99 two-byte letters: 199 bytes; 200 would split a letter.
  EXPECT_EQ(names[0], "@" + cyrillic.substr(0, 198));
  EXPECT_EQ(names[1], names[0] + "_2");
  EXPECT_EQ(link_names(std::vector<std::pair<std::uint64_t, std::string>>{{3, std::string(300, 'a')}})[0].size(),
            kMaxLinkNameBytes);
}

TEST(LinkNames, NeverEmptyAndAlwaysBeginningWithTheAt) {
  // Bytes that can only continue a character: cutting on a character
  // boundary finds none in them.
  const std::string continuation(200, '\x9b');
  const std::vector<std::pair<std::uint64_t, std::string>> mods = {
      {1, continuation}, {2, continuation}, {3, "\xD0" + std::string(250, '\x96')}};
  const auto names = link_names(mods);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "@1");
  EXPECT_EQ(names[1], "@2");
  EXPECT_EQ(names[2], "@3");  // nothing but "@" is left of the title
  for (const auto& n : names) {
    EXPECT_TRUE(n.size() > 1 && n.starts_with('@')) << n;
    EXPECT_LE(n.size(), kMaxLinkNameBytes + std::string_view("_18446744073709551615").size());
  }
}

TEST(LinkNames, AFourByteLetterAcrossTheLimitIsLeftOutWhole) {
  const std::string emoji = std::string(197, 'a') + "\xF0\x9F\x98\x80" + "b";
  EXPECT_EQ(link_names(std::vector<std::pair<std::uint64_t, std::string>>{{3, emoji}})[0], "@" + std::string(197, 'a'));
}

TEST(LinkTitle, SteamsTitleThenARealRequestName) {
  EXPECT_EQ(link_title("CF", "Community Framework"), "CF");
  EXPECT_EQ(link_title(std::nullopt, "Community Framework"), "Community Framework");
  EXPECT_EQ(link_title(std::nullopt, "Mod 1234567890"), "");
  EXPECT_EQ(link_title(std::nullopt, "mod 12"), "mod 12");  // the stand-in test is exact, with case
  EXPECT_EQ(link_title(std::nullopt, "  "), "");
  EXPECT_EQ(link_title(std::nullopt, std::nullopt), "");
}

// A library with Workshop folders and a DayZ folder, in a temporary tree.
struct Tree {
  TempDir dir;
  fs::path content = dir.path() / "lib/steamapps/workshop/content/221100";
  fs::path dayz = dir.path() / "lib/steamapps/common/DayZ";
  fs::path links = dayz / "!tarnwick";
  Tree() { fs::create_directories(dayz); }
  fs::path mod(std::uint64_t id) {
    write_file(content / std::to_string(id) / "mod.cpp", "name = \"x\";\n");
    return content / std::to_string(id);
  }
};

fs::path target_of(const fs::path& link) { return fs::read_symlink(link); }

// How a link in <library>/steamapps/common/DayZ/!tarnwick reaches mod `id`
// of the same library.
fs::path within_library(std::uint64_t id) { return fs::path("../../../workshop/content/221100") / std::to_string(id); }

TEST(IsWorkshopFolderOf, TheLastFiveComponentsOfTheRealPath) {
  Tree t;
  const fs::path seven = t.mod(7);
  EXPECT_TRUE(is_workshop_folder_of(seven, 7));
  EXPECT_FALSE(is_workshop_folder_of(seven, 8));
  EXPECT_FALSE(is_workshop_folder_of(t.content / "9", 9));  // missing
  fs::create_directory_symlink(seven, t.dir.path() / "alias");
  EXPECT_TRUE(is_workshop_folder_of(t.dir.path() / "alias", 7));  // links resolved
  write_file(t.dir.path() / "other/SteamApps/Workshop/Content/221100/3/x", "");
  EXPECT_TRUE(is_workshop_folder_of(t.dir.path() / "other/SteamApps/Workshop/Content/221100/3", 3));
}

TEST(MakeModLinks, KeepsInStepWithoutTouchingRealFoldersOrTargets) {
  Tree t;
  const fs::path maps = t.mod(1), weapons = t.mod(2), other = t.mod(3);
  fs::create_directories(t.links / "@Keep");
  write_file(t.links / "@Keep/own.txt", "mine");
  write_file(t.links / "readme.txt", "hello");
  fs::create_directory_symlink(other, t.links / "@Old");                   // unwanted: removed
  fs::create_directory_symlink(within_library(1), t.links / "@Maps");     // right target: kept
  fs::create_directory_symlink(within_library(3), t.links / "@Weapons");  // wrong target: re-made
  fs::create_directory_symlink(t.dir.path() / "gone", t.links / "@notwanted-dangling");
  const ModLink wanted[] = {{"@Maps", maps, 1}, {"@weapons", weapons, 2}};  // case differs from the old link

  auto made = make_mod_links(t.dayz, wanted);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, (std::vector<fs::path>{t.links / "@Maps", t.links / "@weapons"}));
  EXPECT_FALSE(fs::exists(fs::symlink_status(t.links / "@Old")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(t.links / "@notwanted-dangling")));
  EXPECT_EQ(target_of(t.links / "@Maps"), within_library(1));
  EXPECT_EQ(fs::canonical(t.links / "@weapons"), fs::canonical(weapons));
  EXPECT_EQ(target_of(t.links / "@weapons"), within_library(2));
  // Real folders, other files and every target stay as they were.
  EXPECT_EQ(platform::read_file(t.links / "@Keep/own.txt"), "mine");
  EXPECT_EQ(platform::read_file(t.links / "readme.txt"), "hello");
  for (auto id : {1, 2, 3}) EXPECT_TRUE(fs::exists(t.content / std::to_string(id) / "mod.cpp")) << id;
}

TEST(MakeModLinks, TheTidyGoesOnPastAnEntryItCantRead) {
  Tree t;
  const fs::path seven = t.mod(7), other = t.mod(3);
  fs::create_directories(t.links);
  const std::vector<std::string> old = {"@Old1", "@Old2", "@Old3", "@Old4"};
  for (const auto& name : old) fs::create_directory_symlink(other, t.links / name);
  const ModLink wanted[] = {{"@Seven", seven, 7}};
  {
    platform::testing::FailingDirRead failing(t.links);
    auto made = make_mod_links(t.dayz, wanted);
    ASSERT_TRUE(made) << made.error();
    EXPECT_TRUE(failing.failed());
  }
  // The entry the listing couldn't read stays; every other unwanted link goes.
  std::vector<std::string> left;
  for (const auto& name : old)
    if (fs::exists(fs::symlink_status(t.links / name))) left.push_back(name);
  EXPECT_EQ(left.size(), 1u) << ::testing::PrintToString(left);
  EXPECT_EQ(fs::canonical(t.links / "@Seven"), fs::canonical(seven));
}

TEST(MakeModLinks, ALinkPointingAtADeletedFolderIsRemade) {
  Tree t;
  const fs::path maps = t.mod(1);
  fs::create_directories(t.links);
  fs::create_directory_symlink(t.dir.path() / "deleted", t.links / "@Maps");
  const ModLink wanted[] = {{"@Maps", maps, 1}};
  ASSERT_TRUE(make_mod_links(t.dayz, wanted));
  EXPECT_EQ(target_of(t.links / "@Maps"), within_library(1));
}

// A link that reaches the right folder through the host's absolute path (as
// links were made before) is made again, relative; a mod in another library
// is linked by its absolute path, the only one that leads there from the
// game folder.
TEST(MakeModLinks, RelativeWithinTheLibraryAbsoluteIntoAnother) {
  Tree t;
  const fs::path maps = t.mod(1);
  const fs::path elsewhere = t.dir.path() / "other-lib/steamapps/workshop/content/221100/2";
  write_file(elsewhere / "mod.cpp", "name = \"y\";\n");
  fs::create_directories(t.links);
  fs::create_directory_symlink(maps, t.links / "@Maps");
  const ModLink wanted[] = {{"@Maps", maps, 1}, {"@Far", elsewhere, 2}};
  ASSERT_TRUE(make_mod_links(t.dayz, wanted));
  EXPECT_EQ(target_of(t.links / "@Maps"), within_library(1));
  EXPECT_EQ(target_of(t.links / "@Far"), fs::canonical(elsewhere));
}

// Where a link followed from `link_dir` leads when each ".." goes back up
// the way the walk came down, as it does inside a bind mount such as a
// Flatpak sandbox's home: a relative link stays within the path the library
// was reached by, an absolute one leaves it for the path it was made from.
fs::path walked_from(const fs::path& link_dir, const fs::path& link) {
  return (link_dir / fs::read_symlink(link)).lexically_normal();
}

// A Flatpak Steam's library lives in its data folder, which the sandbox the
// game runs in reaches twice: at its host path, and as the sandbox's home
// (here a second path to the same folder, a link standing for the bind
// mount). From either, the link leads to the same mod folder, and by way of
// the path the library was reached by.
TEST(MakeModLinks, AFlatpakLibrarysLinkLeadsThroughTheLibraryFromBothOfItsPaths) {
  TempDir dir;
  const fs::path data = dir.path() / "home/.var/app/com.valvesoftware.Steam";
  const fs::path below = ".local/share/Steam/steamapps";
  write_file(data / below / "common/DayZ/DayZ_x64.exe", "");
  write_file(data / below / "workshop/content/221100/7/mod.cpp", "name = \"x\";\n");
  const fs::path sandbox_home = dir.path() / "sandbox-home";
  fs::create_directory_symlink(data, sandbox_home);
  const ModLink wanted[] = {{"@7", data / below / "workshop/content/221100/7", 7}};
  ASSERT_TRUE(make_mod_links(data / below / "common/DayZ", wanted));

  const fs::path mod = fs::canonical(data / below / "workshop/content/221100/7");
  for (const fs::path& view : {data, sandbox_home}) {
    const fs::path links = view / below / "common/DayZ/!tarnwick";
    EXPECT_EQ(fs::canonical(links / "@7"), mod) << view;
    EXPECT_EQ(walked_from(links, links / "@7"), view / below / "workshop/content/221100/7") << view;
  }
}

// A library on a drive that is later mounted at another place: the same
// tree at a new path, with nothing left at the old one. Its links still
// lead to its mods.
TEST(MakeModLinks, ALibrarysLinksHoldWhenItsDriveIsMountedElsewhere) {
  TempDir dir;
  const fs::path library = dir.path() / "mnt/games/SteamLibrary";
  write_file(library / "steamapps/common/DayZ/DayZ_x64.exe", "");
  write_file(library / "steamapps/workshop/content/221100/7/mod.cpp", "name = \"x\";\n");
  const ModLink wanted[] = {{"@7", library / "steamapps/workshop/content/221100/7", 7}};
  ASSERT_TRUE(make_mod_links(library / "steamapps/common/DayZ", wanted));

  fs::create_directories(dir.path() / "media");
  fs::rename(dir.path() / "mnt/games", dir.path() / "media/games");
  const fs::path moved = dir.path() / "media/games/SteamLibrary/steamapps";
  std::error_code ec;
  EXPECT_EQ(fs::canonical(moved / "common/DayZ/!tarnwick/@7", ec), fs::canonical(moved / "workshop/content/221100/7"));
  EXPECT_FALSE(ec) << ec.message();
}

TEST(MakeModLinks, RefusalsBeforeAnythingIsCreated) {
  Tree t;
  const fs::path seven = t.mod(7);
  const ModLink wrong_id[] = {{"@Seven", seven, 8}};
  EXPECT_EQ(make_mod_links(t.dayz, wrong_id),
            std::unexpected(seven.string() + " isn't the Workshop folder of mod 8; Tarnwick won't link to it"));
  const ModLink outside[] = {{"@Etc", "/etc", 7}};
  EXPECT_EQ(make_mod_links(t.dayz, outside),
            std::unexpected("/etc isn't the Workshop folder of mod 7; Tarnwick won't link to it"));
  EXPECT_FALSE(fs::exists(t.links));  // nothing was created

  fs::create_directories(t.dir.path() / "elsewhere");
  fs::create_directory_symlink(t.dir.path() / "elsewhere", t.links);
  const ModLink good[] = {{"@Seven", seven, 7}};
  EXPECT_EQ(make_mod_links(t.dayz, good),
            std::unexpected(t.links.string() + " is a link, not a folder; Tarnwick won't use it"));
  EXPECT_TRUE(fs::is_empty(t.dir.path() / "elsewhere"));
}

TEST(MakeModLinks, AWantedNameHeldByARealFolderIsLeftAlone) {
  Tree t;
  const fs::path seven = t.mod(7);
  write_file(t.links / "@Seven/keep.txt", "mine");
  const ModLink wanted[] = {{"@Seven", seven, 7}};
  EXPECT_EQ(make_mod_links(t.dayz, wanted),
            std::unexpected((t.links / "@Seven").string() + " is a real folder, not a link; Tarnwick won't touch it"));
  EXPECT_EQ(platform::read_file(t.links / "@Seven/keep.txt"), "mine");
}

TEST(RemoveLink, RemovesTheLinkNeverItsTargetAndRefusesAnythingElse) {
  Tree t;
  const fs::path seven = t.mod(7);
  fs::create_directories(t.links);
  fs::create_directory_symlink(seven, t.links / "@Seven");
  ASSERT_TRUE(remove_link(t.links / "@Seven"));
  EXPECT_TRUE(fs::exists(seven / "mod.cpp"));
  EXPECT_EQ(remove_link(seven), std::unexpected(seven.string() + " is not a link"));
  EXPECT_TRUE(fs::exists(seven / "mod.cpp"));
}

TEST(CreateJunction, TheTargetMustBeAFolder) {
  Tree t;
  write_file(t.dir.path() / "file", "x");
  fs::create_directories(t.links);
  EXPECT_EQ(create_junction(t.links / "@A", t.dir.path() / "missing"),
            std::unexpected("Mod folder " + (t.dir.path() / "missing").string() +
                            ": No such file or directory (os error 2)"));
  EXPECT_EQ(create_junction(t.links / "@A", t.dir.path() / "file"),
            std::unexpected((t.dir.path() / "file").string() + " is not a folder"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(t.links / "@A")));
}

}  // namespace
}  // namespace tarnwick::join
