#include "play_history/mod_entry.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "fake_home/fake_home.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::play_history;
using tarnwick::fake::TempDir;
using tarnwick::fake::write_file;
using Id = std::optional<std::uint64_t>;

TEST(WorkshopIdFromPath, TheIdAfterTheFirstAppFolderOfAContentFolder) {
  const std::pair<std::string_view, Id> cases[] = {
      {"D:/Steam/steamapps/workshop/content/221100/1559212036/", 1559212036},
      {R"(C:\Program Files (x86)\Steam\steamapps\WORKSHOP\Content\221100\+17\addons)", 17},
      {"/home/sam/.local/share/Steam/steamapps/workshop/content/221100/42", 42},
      {R"(\workshop\content\221100\)", std::nullopt},
      {R"(D:\mods\221100\1559212036)", std::nullopt},
      {R"(D:\workshop\content\221100\abc\workshop\content\221100\5)", std::nullopt},  // only the first
      {R"(D:\workshop\content\221100\18446744073709551616)", std::nullopt},
      {"@CF", std::nullopt},
  };
  for (auto [path, id] : cases) EXPECT_EQ(workshop_id_from_path(path), id) << path;
}

TEST(LinkIdFromName, SixOrSevenBase36CharactersInTheIdRange) {
  const std::pair<std::string_view, Id> cases[] = {
      {"psbbpg", 1559212036},   {"gjdgxs", 1000000000},  {"gjdgxr", std::nullopt}, {"4ldqpds", 10000000000},
      {"4ldqpdt", std::nullopt}, {"1a2b3c", std::nullopt}, {"PSBBPG", std::nullopt}, {"psbbp", std::nullopt},
      {"ps-bpg", std::nullopt},
  };
  for (auto [name, id] : cases) EXPECT_EQ(link_id_from_name(name), id) << name;
}

TEST(PlayedServerAddr, HostAndGamePortOrTheDefaultPort) {
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"203.0.113.7", "203.0.113.7:2302"},       {" 203.0.113.7:2402 ", "203.0.113.7:2402"},
      {"203.0.113.7:2402:27016", "203.0.113.7:2402"}, {":2302", std::nullopt},
      {"203.0.113.7:x", std::nullopt},           {"203.0.113.7:", std::nullopt},
      {"", std::nullopt},                        {"   ", std::nullopt},
  };
  for (auto [connect, addr] : cases) {
    auto got = played_server_addr(connect);
    EXPECT_EQ(got ? std::optional<std::string_view>(*got) : std::nullopt, addr) << connect;
  }
}

TEST(ResolveModEntry, TheFirstRuleThatGivesAnIdWins) {
  const NamesMap names{{"somemod", 42}, {"psbbpg", 43}, {"100000", 44}, {"ära", 45}};
  const std::pair<std::string_view, Id> cases[] = {
      {R"(!Tarnwick\@psbbpg)", 1559212036},
      {R"(Z:\games\DayZ\!vestrel\@psbbpg\)", 1559212036},
      {R"(!tarnwick\@1a2b3c)", std::nullopt},
      {R"(!tarnwick\@PSBBPG)", 43},  // not a link name: then by name
      {"@1559212036", 1559212036},
      {"@100000", 44},
      {"@@123456", 123456},
      {"D:/Steam/steamapps/workshop/content/221100/1559212036/", 1559212036},
      {"@SomeMod", 42},
      {"@SOMEMOD", 42},
      {R"(P:\Mods\@ÄRA)", 45},
      {"@Unknown", std::nullopt},
      {"", std::nullopt},
  };
  for (auto [entry, id] : cases) EXPECT_EQ(resolve_mod_entry(entry, names, nullptr), id) << entry;
}

TEST(ResolveModEntry, AProtonPathThroughAModLinkGivesTheFolderBehindIt) {
  TempDir dir;
  const fs::path content = dir.path() / "lib/steamapps/workshop/content/221100/3100000001";
  write_file(content / "mod.cpp", "name = \"X\";\n");
  const fs::path links = dir.path() / "lib/steamapps/common/DayZ/!tarnwick";
  fs::create_directories(links);
  fs::create_directory_symlink(content, links / "@Some Name");
  const fs::path prefix = dir.path() / "pfx";
  fs::create_directories(prefix / "drive_c/mods");
  fs::create_directory_symlink(content, prefix / "drive_c/mods/@Other");
  std::string z = "Z:" + (links / "@Some Name").string();
  std::ranges::replace(z, '/', '\\');
  const auto canonical = system_canonicaliser(prefix);
  EXPECT_EQ(resolve_mod_entry(z, {}, canonical), 3100000001u);
  EXPECT_EQ(resolve_mod_entry(R"(C:\mods\@Other)", {}, canonical), 3100000001u);
  EXPECT_EQ(resolve_mod_entry(R"(C:\mods\@Other)", {}, system_canonicaliser(std::nullopt)), std::nullopt);
  EXPECT_EQ(resolve_mod_entry(R"(\\nas\mods\@Other)", {}, canonical), std::nullopt);
}

TEST(EntryPath, WindowsDrivesOfTheProtonPrefix) {
  const fs::path pfx = "/games/pfx";
  EXPECT_EQ(entry_path(R"(Z:\home\sam\x)", pfx), fs::path("/home/sam/x"));
  EXPECT_EQ(entry_path(R"(c:\users\steamuser\x)", pfx), fs::path("/games/pfx/drive_c/users/steamuser/x"));
  EXPECT_EQ(entry_path(R"(D:\mods)", pfx), fs::path("/games/pfx/dosdevices/d:/mods"));
  EXPECT_EQ(entry_path(R"(D:\mods)", std::nullopt), std::nullopt);
  EXPECT_EQ(entry_path("@CF", pfx), fs::path("@CF"));
  EXPECT_EQ(entry_path(R"(mods\@CF)", pfx), fs::path("mods/@CF"));
  EXPECT_EQ(entry_path("/home/sam/@CF", pfx), fs::path("/home/sam/@CF"));
}

}  // namespace
