/*
 * Checks the profile code from single names up to the finished JSON. The first tests call the name
 * rules directly. The later ones write small profile folders into a temporary directory, set file
 * times where the order depends on them, and compare the scanned list. The last two run the whole
 * reading, once on a fake home with DayZ and once on an empty one.
 */
#include "profiles/profiles.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "fake_home/fake_home.hpp"

namespace tarnwick {
// Kept in the type's own namespace, where GoogleTest finds it by argument-dependent lookup and
// uses it to print profiles in failed comparisons.
void PrintTo(const DayzProfile& p, std::ostream* os) {
  *os << "{" << p.name << ", " << (p.last_used ? std::to_string(*p.last_used) : "none") << ", "
      << (p.main ? "main" : "other") << "}";
}
}  // namespace tarnwick

namespace {

namespace fs = std::filesystem;
using tarnwick::DayzProfile;
using tarnwick::fake::TempDir;
using tarnwick::fake::write_file;

void set_time(const fs::path& p, std::int64_t seconds_since_1970) {
  auto sys = std::chrono::system_clock::time_point(std::chrono::seconds(seconds_since_1970));
  fs::last_write_time(p, std::chrono::file_clock::from_sys(sys));
}

// The "%20" case stays encoded because decoding belongs to the folder scan, not to this function.
// An ending with nothing before it gives no name.
TEST(ProfileNameFromFile, KnownEndingsWithANonEmptyStem) {
  const struct {
    const char* file;
    std::optional<std::string> name;
  } cases[] = {
      {"Survivor_settings.DayZProfile", "Survivor"},
      {"Bob.core.xml", "Bob"},
      {"Bob.dayz_preset_user.xml", "Bob"},
      {"MiXeD_SETTINGS.dayzprofile", "MiXeD"},  // ending without regard to case, stem keeps its own
      {"Big%20Bob_settings.DayZProfile", "Big%20Bob"},
      {"_settings.DayZProfile", std::nullopt},
      {".core.xml", std::nullopt},
      {"Bob.vars.xml", std::nullopt},
      {"Bob_settings.DayZProfile.bak", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tarnwick::profile_name_from_file(c.file), c.name) << c.file;
}

TEST(IsValidProfileName, DayzsRulesInUtf8Bytes) {
  const std::string two_byte_32 = [] {
    std::string s;
    for (int i = 0; i < 32; ++i) s += "\xD0\x96";  // Cyrillic letter, 2 bytes
    return s;
  }();
  // The limit counts bytes, not letters: 32 letters of 2 bytes make 64 and pass, one more "a"
  // makes 65 and fails. The split literals keep the letter "b" from being read as another hex
  // digit of the escape.
  const struct {
    std::string name;
    bool valid;
  } cases[] = {
      {"Survivor", true},
      {"Bob=1", true},
      {"[CLAN] Bob (2)", true},
      {std::string(64, 'a'), true},
      {two_byte_32, true},  // 64 bytes
      {two_byte_32 + "a", false},
      {std::string(65, 'a'), false},
      {"", false},
      {" Bob", false},
      {"Bob\xC2\xA0", false},  // no-break space counts as white space
      {"Bo\tb", false},
      {"Bo\x7F" "b", false},
      {"Bo\xC2\x85" "b", false},  // U+0085
      {"Bob/Alice", false},
      {"Bob\"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tarnwick::is_valid_profile_name(c.name), c.valid) << c.name;
  for (char bad : std::string("*/:;<>?\\|")) EXPECT_FALSE(tarnwick::is_valid_profile_name(std::string("a") + bad));
}

TEST(ScanProfiles, MergesFilesKeepsTheNewestTimeAndSorts) {
  TempDir dir;
  const fs::path docs = dir.path();
  const fs::path main = docs / "DayZ";
  write_file(main / "Survivor_settings.DayZProfile", "");
  write_file(main / "Survivor.core.xml", "");
  // The two Survivor files become one profile with the later time, 2000 s.
  set_time(main / "Survivor_settings.DayZProfile", 1000);
  set_time(main / "Survivor.core.xml", 2000);
  write_file(main / "Big%20Bob_settings.DayZProfile", "");
  set_time(main / "Big%20Bob_settings.DayZProfile", 1500);
  write_file(main / "Zed.core.xml", "");
  set_time(main / "Zed.core.xml", 1500);
  fs::create_directories(main / "Dir_settings.DayZProfile");  // a folder is no profile file
  fs::create_symlink(main / "Zed.core.xml", main / "Link.core.xml");
  const fs::path other = docs / "DayZ Other Profiles";
  write_file(other / "A/SURVIVOR_settings.DayZProfile", "");  // already a main profile
  write_file(other / "A/Extra.core.xml", "");
  set_time(other / "A/Extra.core.xml", 9000);
  write_file(other / "B/extra.core.xml", "");  // whichever folder comes first wins
  // Both spellings of Extra get the same time, so the expected list holds whichever folder is
  // visited first.
  set_time(other / "B/extra.core.xml", 9000);
  fs::create_directory_symlink(other / "A", other / "C");

  auto list = tarnwick::scan_profiles(docs);
  const std::vector<DayzProfile> expected = {
      {"Survivor", 2'000'000, true},
      {"Big Bob", 1'500'000, true},
      {"Zed", 1'500'000, true},
      {"Extra", 9'000'000, false},
  };
  ASSERT_EQ(list.size(), expected.size());
  // The standard library doesn't fix the order of folder entries, so either spelling is accepted
  // and then evened out for the comparison of the whole list.
  EXPECT_EQ(list[3].name == "Extra" || list[3].name == "extra", true);
  list[3].name = "Extra";
  EXPECT_EQ(list, expected);
}

TEST(ScanProfiles, ProfilesWithoutATimeComeLastOfTheirKind) {
  TempDir dir;
  write_file(dir.path() / "DayZ/Old.core.xml", "");
  // -5 s becomes -5000 ms, which the scan turns into no time.
  set_time(dir.path() / "DayZ/Old.core.xml", -5);  // before 1970: no time
  write_file(dir.path() / "DayZ/New.core.xml", "");
  set_time(dir.path() / "DayZ/New.core.xml", 10);
  auto list = tarnwick::scan_profiles(dir.path());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "New");
  EXPECT_EQ(list[1].name, "Old");
  EXPECT_EQ(list[1].last_used, std::nullopt);
}

TEST(ReadPlayerName, FirstPlayerNameLineOfTheNewestMainProfile) {
  const struct {
    const char* what;
    std::string settings;
    std::optional<std::string> name;
  } cases[] = {
      {"quoted with semicolon", "version=1;\nplayerName=\"Survivor\";\n", "Survivor"},
      {"blanks and CRLF", "  playerName=  \"Big Bob\" ;;\r\n", "Big Bob"},
      {"first line counts even when invalid", "playerName=\"Bob/Alice\";\nplayerName=\"Bob\";\n", std::nullopt},
      {"key is case-sensitive", "PlayerName=\"Bob\";\n", std::nullopt},
      {"empty", "playerName=\"\";\n", std::nullopt},
      {"no such line", "version=1;\n", std::nullopt},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // The file name has "%20" where the profile's name has a space, so each case with a name also
    // checks that the space is encoded again.
    write_file(dir.path() / "Big%20Bob_settings.DayZProfile", c.settings);
    const DayzProfile profiles[] = {{"Big Bob", 1, true}};
    EXPECT_EQ(tarnwick::read_player_name(dir.path(), profiles), c.name) << c.what;
  }
  TempDir dir;
  write_file(dir.path() / "Old_settings.DayZProfile", "playerName=\"Old\";\n");
  // The first main profile has no settings file. The older one has a readable name, but it must
  // not be used instead.
  const DayzProfile newer_without_file[] = {{"New", 2, true}, {"Old", 1, true}};
  EXPECT_EQ(tarnwick::read_player_name(dir.path(), newer_without_file), std::nullopt);
  const DayzProfile no_main[] = {{"Old", 1, false}};
  EXPECT_EQ(tarnwick::read_player_name(dir.path(), no_main), std::nullopt);
}

TEST(PrivateNames, HomeFolderLoginNameAndMainProfilesOnce) {
  const DayzProfile profiles[] = {{"Bob", 1, true}, {" Sam ", 1, true}, {"Extra", 1, false}};
  // The trailing slash has to be ignored to get "bob" from the home folder. "BOB" and the profile
  // "Bob" are then repeats, " Sam " is trimmed, and Extra is left out as it isn't main.
  tarnwick::LocalSystem sys{fs::path("/home/bob/"), "BOB", {}};
  EXPECT_EQ(tarnwick::private_names(sys, profiles), (std::vector<std::string>{"bob", "Sam"}));
  sys.user_name = std::string("\xff");  // not text: skipped
  sys.home.reset();
  // With the home folder and login name gone, the profile's own spelling "Bob" is the first one
  // met and is kept.
  EXPECT_EQ(tarnwick::private_names(sys, profiles), (std::vector<std::string>{"Bob", "Sam"}));

  const std::vector<std::string> names = {"bob", "Sam"};
  EXPECT_TRUE(tarnwick::is_private_name(" BOB ", names));
  // Names are compared whole: a private name at the start of a longer one is no match.
  EXPECT_FALSE(tarnwick::is_private_name("Bobby", names));
}

TEST(ReadDayzProfiles, FromTheFakeHomesProtonPrefix) {
  TempDir dir;
  auto scene = tarnwick::fake::build_standard_home(dir.path() / "alice", {.player_name = "Sam"});
  tarnwick::LocalSystem sys{dir.path() / "alice", "alice", {}};
  auto p = tarnwick::read_dayz_profiles(sys);
  ASSERT_EQ(p.profiles.size(), 1u);
  EXPECT_EQ(p.profiles[0].name, "Survivor");
  // Sam is neither the login name nor a main profile's name, so it is not withheld.
  EXPECT_EQ(p.player_name, "Sam");
  EXPECT_EQ(p.private_names, (std::vector<std::string>{"alice", "Survivor"}));
  const fs::path folder = fs::canonical(scene.library) /
                          "steamapps/compatdata/221100/pfx/drive_c/users/steamuser/Documents/DayZ";
  EXPECT_EQ(p.folder, folder.string());
  auto json = tarnwick::to_json(p);
  // The first 27 characters stop inside the "lastUsed" key, so the check doesn't depend on the
  // file's time.
  EXPECT_EQ(json["profiles"][0].dump().substr(0, 27), R"({"name":"Survivor","lastUse)");
  EXPECT_EQ(json.dump().find(R"("playerName":"Sam","privateNames":["alice","Survivor"]})") != std::string::npos,
            true);

  // A player name that is the login name in other case is withheld.
  tarnwick::fake::FakeHome(dir.path() / "alice").add_profile(scene.library, "Survivor", "ALICE");
  EXPECT_EQ(tarnwick::read_dayz_profiles(sys).player_name, std::nullopt);
  // So is one that is a main profile's name.
  tarnwick::fake::FakeHome(dir.path() / "alice").add_profile(scene.library, "Survivor", "Survivor");
  EXPECT_EQ(tarnwick::read_dayz_profiles(sys).player_name, std::nullopt);
}

TEST(ReadDayzProfiles, NoDayzGivesEmptyAndNull) {
  TempDir dir;
  // The login name "x" is set, yet privateNames is empty: without a documents folder the reading
  // stops before it collects them.
  auto json = tarnwick::to_json(tarnwick::read_dayz_profiles(tarnwick::LocalSystem{dir.path(), "x", {}}));
  EXPECT_EQ(json.dump(), R"({"profiles":[],"folder":null,"playerName":null,"privateNames":[]})");
}

}  // namespace
