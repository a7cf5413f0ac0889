#include "mods/folder_inspection.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "fake_home/fake_home.hpp"
#include "fake_home/mods_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::mods;
using tarnwick::fake::TempDir;
using tarnwick::fake::write_file;
using tarnwick::fake::write_sparse_file;

void set_time(const fs::path& p, std::int64_t seconds) {
  fs::last_write_time(p, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds))));
}

TEST(WalkModFolder, CountsFilesPbosAndEmptyPbosButNothingBehindALink) {
  TempDir dir;
  const fs::path mod = dir.path() / "mod";
  write_file(mod / "addons" / "a.pbo", "12345");
  write_file(mod / "addons" / "EMPTY.PBO", "");
  write_file(mod / "mod.cpp", "name = \"A\";\n");
  write_sparse_file(dir.path() / "elsewhere" / "huge.pbo", 5'000'000'000);
  fs::create_directory_symlink(dir.path() / "elsewhere", mod / "big");
  fs::create_symlink(dir.path() / "elsewhere" / "huge.pbo", mod / "addons" / "link.pbo");
  write_file(mod / "addons" / "bad\xff.pbo", "x");  // not UTF-8: never a .pbo
  set_time(mod / "mod.cpp", 1700000500);
  set_time(mod / "addons" / "a.pbo", 1700000100);
  set_time(mod / "addons" / "EMPTY.PBO", 1700000200);
  set_time(mod / "addons" / "bad\xff.pbo", 1600000000);

  const FolderWalk w = walk_mod_folder(mod);
  EXPECT_EQ(w, (FolderWalk{.bytes = 5 + 12 + 1, .newest = 1700000500, .files = 4, .pbos = 2, .empty_pbos = 1}));
  EXPECT_EQ(walk_mod_folder(dir.path() / "missing"), FolderWalk{});
}

TEST(DiagnoseModFolder, TheFirstRuleThatAppliesGivesTheText) {
  struct Case {
    bool exists;
    FolderWalk walk;
    std::uint64_t expected;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {false, {}, 0, "Steam lists this mod, but its folder is empty."},
      {true, {.files = 0}, 100, "Steam lists this mod, but its folder is empty."},
      {true, {.bytes = 10, .files = 2, .pbos = 0}, 0, "No game files (PBOs) in its folder."},
      {true, {.bytes = 10, .files = 3, .pbos = 1, .empty_pbos = 1}, 0, "1 game file is empty."},
      {true, {.bytes = 10, .files = 3, .pbos = 3, .empty_pbos = 2}, 0, "2 game files are empty."},
      {true, {.bytes = 3'200'000'000, .files = 1, .pbos = 1}, 4'760'000'000,
       "Files missing or incomplete: 3.2 GB of 4.8 GB on disk."},
      {true, {.bytes = 500, .files = 1, .pbos = 1}, 2000, "Files missing or incomplete: 1 KB of 2 KB on disk."},
      {true, {.bytes = 500, .files = 1, .pbos = 1}, 0, std::nullopt},
      {true, {.bytes = 2000, .files = 1, .pbos = 1}, 2000, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(diagnose_mod_folder(c.exists, c.walk, c.expected), c.text) << c.text.value_or("-");
}

TEST(SizeText, DecimalUnitsAsTheMessagesShowThem) {
  const std::pair<std::uint64_t, std::string_view> cases[] = {
      {0, "1 KB"},          {12, "1 KB"},         {499, "1 KB"},           {1'500, "2 KB"},
      {999'499, "999 KB"},  {999'600, "1000 KB"}, {1'000'000, "1 MB"},     {350'400'000, "350 MB"},
      {350'500'000, "351 MB"}, {1'500'000'000, "1.5 GB"}, {4'760'000'000, "4.8 GB"}, {12'000'000'000, "12.0 GB"},
  };
  for (auto [bytes, text] : cases) EXPECT_EQ(size_text(bytes), text) << bytes;
}

TEST(ParseModName, TheFirstNameLineWithAValue) {
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"name = \"Community Framework\";\n", "Community Framework"},
      {"  name=CF ;;  \r\nname = \"Other\";", "CF"},
      {"namespace = \"x\";\nname = \"Real\";", "Real"},
      {"Name = \"Capital\";", std::nullopt},
      {"name = \"\";\nname = \"  \";\n", std::nullopt},
      {"name \"no equals\";", std::nullopt},
      {"picture = \"a\";\n\tname\t=\t\"Tabbed\" ;\n", "Tabbed"},
  };
  for (auto [text, name] : cases) EXPECT_EQ(parse_mod_name(text), name) << text;
  EXPECT_EQ(parse_mod_name("name = " + std::string(300, 'x')), std::string(200, 'x'));
  EXPECT_EQ(parse_mod_name("name = \"" + std::string(199, 'x') + "ää\""), std::string(199, 'x') + "ä");
}

TEST(ReadModName, MetaCppFirstThenModCpp) {
  TempDir dir;
  write_file(dir.path() / "a" / "meta.cpp", "name = \"\";\n");
  write_file(dir.path() / "a" / "mod.cpp", "name = \"From Mod\";\n");
  write_file(dir.path() / "b" / "meta.cpp", "name = \"From Meta\";\n");
  write_file(dir.path() / "b" / "mod.cpp", "name = \"From Mod\";\n");
  // Past the first 16 KiB nothing is read.
  write_file(dir.path() / "c" / "mod.cpp", std::string(16384, '\n') + "name = \"Too Late\";\n");
  EXPECT_EQ(read_mod_name(dir.path() / "a"), "From Mod");
  EXPECT_EQ(read_mod_name(dir.path() / "b"), "From Meta");
  EXPECT_EQ(read_mod_name(dir.path() / "c"), std::nullopt);
  EXPECT_EQ(read_mod_name(dir.path() / "none"), std::nullopt);
}

TEST(DownloadActivity, StagingBytesAndWhetherSomethingWasWrittenInTheLast15Seconds) {
  TempDir dir;
  const WorkshopLibrary lib{dir.path(), dir.path() / "content", dir.path() / "downloads", dir.path() / "temp", {}};
  constexpr std::int64_t now = 1'800'000'000;
  auto state_file = [&](std::uint64_t id) {
    return lib.downloads / ("state_221100_221100_" + std::to_string(id) + ".patch");
  };
  // Only the state file: no bytes, active by its time.
  write_file(state_file(1), "p");
  set_time(state_file(1), now - 14);
  EXPECT_EQ(download_activity(lib, 1, now), (DownloadActivity{0, true}));
  set_time(state_file(1), now - 15);
  EXPECT_EQ(download_activity(lib, 1, now), (DownloadActivity{0, false}));
  set_time(state_file(1), now + 60);  // in the future: counts as just now
  EXPECT_EQ(download_activity(lib, 1, now), (DownloadActivity{0, true}));

  // Both staging folders add up; the newest write decides.
  write_sparse_file(lib.downloads / "221100" / "2" / "x.pbo", 700);
  write_sparse_file(lib.temp / "221100" / "2" / "y.pbo", 300);
  set_time(lib.downloads / "221100" / "2" / "x.pbo", now - 100);
  set_time(lib.temp / "221100" / "2" / "y.pbo", now - 3);
  EXPECT_EQ(download_activity(lib, 2, now), (DownloadActivity{1000, true}));
  EXPECT_EQ(download_activity(lib, 3, now), std::nullopt);
}

TEST(DriveSpace, NamedByTheMountPointOfTheFolder) {
  TempDir dir;
  auto drive = drive_space(dir.path());
  ASSERT_TRUE(drive);
  EXPECT_TRUE(drive->name.starts_with('/'));
  EXPECT_GT(drive->total, 0u);
  EXPECT_EQ(to_json(*drive).dump(), "{\"name\":\"" + drive->name + "\",\"total\":" + std::to_string(drive->total) +
                                        ",\"free\":" + std::to_string(drive->free) + "}");
}

}  // namespace
