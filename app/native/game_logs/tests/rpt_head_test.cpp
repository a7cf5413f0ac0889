#include "game_logs/rpt_head.hpp"

#include <gtest/gtest.h>

#include "fake_home/fake_home.hpp"
#include "fake_home/fake_system.hpp"
#include "game_logs/log_folder.hpp"

namespace {

namespace fs = std::filesystem;
using tarnwick::game_logs::RptHead;
using tarnwick::game_logs::parse_dayz_command_line;

using Mods = std::vector<std::string>;

// The head of a log as DayZ writes it under Proton, with `command_line` as its third line.
std::string head_with(std::string_view command_line) {
  return "=====================================================================\n"
         "== Z:\\home\\sam\\.local\\share\\Steam\\steamapps\\common\\DayZ\\DayZ_x64.exe\n" +
         std::string(command_line) +
         "\n=====================================================================\n"
         "Exe timestamp: 2026/11/20 09:12:44\n"
         "Current time:  2026/12/01 18:42:10\n";
}

TEST(ParseDayzCommandLine, ReadsModsAndConnectFromTheHead) {
  struct Case {
    const char* what;
    std::string text;
    RptHead want;
  };
  const Case cases[] = {
      {"quoted program and quoted mod list",
       head_with(R"(== "C:\Games\DayZ\DayZ_x64.exe" "-mod=@ModA;@ModB" -connect=203.0.113.7 -port=2402)"),
       {{"@ModA", "@ModB"}, "203.0.113.7:2402"}},
      {"empty pieces dropped, the port ignored beside an address with a colon",
       "== -mod=@ModA; @ModB ;; -connect=203.0.113.7:2302 -port=2402", {{"@ModA", "@ModB"}, "203.0.113.7:2302"}},
      {"the connect address as the launch writes it",
       head_with(R"(== "Z:\x\DayZ_x64.exe" "-mod=Z:\x\!tarnwick\@CF" -connect=203.0.113.9:2302:2303 -nopause)"),
       {{R"(Z:\x\!tarnwick\@CF)"}, "203.0.113.9:2302:2303"}},
      {"a space in a path is no option start, a space and -x= is",
       R"(== -mod=D:\Mods Here\@ModA;@ModB -x=1)", {{R"(D:\Mods Here\@ModA)", "@ModB"}, std::nullopt}},
      {"a letter run followed by _ is part of the value", "== -mod=@ModA -b_c", {{"@ModA -b_c"}, std::nullopt}},
      {"a bare option at the end", "== -mod=@ModA -b", {{"@ModA"}, std::nullopt}},
      {"an option followed by a space", "== -mod=@ModA -b c", {{"@ModA"}, std::nullopt}},
      {"a dash and a digit is part of the value", "== -mod=@Mod -1 -connect=h", {{"@Mod -1"}, "h"}},
      {"pieces are trimmed; a quote ends the value", R"(== "-mod= @A ; ;@B " -connect=h)", {{"@A", "@B"}, "h"}},
      {"what follows a closing quote is the same argument", R"(== "-mod=@A"-connect=h)", {{"@A"}, std::nullopt}},
      {"the form Proton writes: quoted where a value holds a space",
       head_with(R"(== Z:\x\DayZ_x64.exe -nolauncher "-name=Sam Smith" -mod=!tarnwick\@1f9rpq8;!tarnwick\@c )"
                 R"("-password=open $esame" -world=empty -connect=203.0.113.9:2302:2303)"),
       {{R"(!tarnwick\@1f9rpq8)", R"(!tarnwick\@c)"}, "203.0.113.9:2302:2303"}},
      {"options inside another argument are not options",
       head_with(R"(== Z:\x\DayZ_x64.exe "-name=Sam -mod=evil -connect=6.6.6.6:1" -mod=@A )"
                 R"("-password=x -connect=6.6.6.6:2" -password=y;-connect=6.6.6.6:3 -connect=203.0.113.9:2302)"),
       {{"@A"}, "203.0.113.9:2302"}},
      {"an escaped quote opens nothing", R"(== "-name=a\" b" -connect=h)", {{}, "h"}},
      {"a later -mod= replaces the list, even with an empty one", "== -mod=@A;@B\n== -mod=\"\"", {{}, std::nullopt}},
      {"a later connect replaces an earlier one, an empty one doesn't", "== -connect=a\n== -connect=b\n== -connect= x",
       {{}, "b"}},
      {"a port from another line completes the address", "== -port=2302\n== -connect=h", {{}, "h:2302"}},
      {"a port without digits changes nothing", "== -connect=h -port=x", {{}, "h"}},
      {"connect stops at white space and quotes", "== \"-connect=h:1\"\t-port=2", {{}, "h:1"}},
      {"an empty connect with nothing earlier", "== -connect= -port=2302", {{}, std::nullopt}},
      {"options in capitals are not options", "== -MOD=@A -CONNECT=h", {{}, std::nullopt}},
      {"only lines starting with ==", " == -connect=a\n= -connect=b\nx == -connect=c\n=", {{}, std::nullopt}},
      {"carriage returns end lines", "== -connect=h\r\n== -mod=@A\r\n", {{"@A"}, "h"}},
      {"no line feed at the end", "== -mod=@A", {{"@A"}, std::nullopt}},
      {"text that is no log", "\x01\xff\xfe garbage", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_dayz_command_line(c.text), c.want) << c.what;
}

TEST(ParseDayzCommandLine, OnlyTheFirstTwelveLinesCount) {
  std::string text;
  for (int i = 0; i < 11; ++i) text += "\n";  // empty lines count too
  EXPECT_EQ(parse_dayz_command_line(text + "== -connect=h").connect, "h") << "line 12";
  EXPECT_EQ(parse_dayz_command_line(text + "\n== -connect=h").connect, std::nullopt) << "line 13";
}

TEST(TokenCollectors, TakeTheLongestLeadingRun) {
  using namespace tarnwick::game_logs;
  EXPECT_EQ(take_alnum("0x0001000B (Wrong)"), "0x0001000B");
  EXPECT_EQ(take_alnum("(x"), "");
  EXPECT_EQ(take_alnum("ab\xc3\xa9"), "ab");
  EXPECT_EQ(take_digits("2302:x"), "2302");
  EXPECT_EQ(take_digits("x1"), "");
  EXPECT_EQ(take_until_space_or_quote("h\xc3\xa9:1 x"), "h\xc3\xa9:1");
  EXPECT_EQ(take_until_space_or_quote("a\xc2\xa0" "b"), "a") << "no-break space";
  EXPECT_EQ(take_until_space_or_quote("a\xe2\x80\x83" "b"), "a") << "em space";
  EXPECT_EQ(take_until_space_or_quote("a\"b"), "a");
  EXPECT_EQ(take_until_space_or_quote("a\xff" "b c"), "a\xff" "b") << "invalid bytes are no space";
}

class LogFolder : public ::testing::Test {
 protected:
  tarnwick::fake::TempDir dir;
  tarnwick::fake::Scene scene = tarnwick::fake::build_standard_home(dir.path() / "home");
  tarnwick::LocalSystem sys = tarnwick::fake::fake_system(scene.home);
  fs::path proton_logs = scene.library / "steamapps/compatdata/221100/pfx/drive_c/users/steamuser/AppData/Local/DayZ";
};

TEST_F(LogFolder, IsTheLocalAppDataFolderOfDayzsProtonPrefix) {
  using tarnwick::game_logs::dayz_log_dir;
  EXPECT_EQ(dayz_log_dir(sys, std::nullopt), std::nullopt) << "DayZ hasn't made it yet";
  fs::create_directories(proton_logs);
  EXPECT_EQ(dayz_log_dir(sys, std::nullopt), fs::canonical(proton_logs));
  EXPECT_EQ(dayz_log_dir(sys, (dir.path() / "nowhere").string()), fs::canonical(proton_logs))
      << "a LOCALAPPDATA that names no folder is passed over";
  EXPECT_EQ(dayz_log_dir(sys, ""), fs::canonical(proton_logs));
}

TEST_F(LogFolder, LocalAppDataNamingAFolderWins) {
  using tarnwick::game_logs::dayz_log_dir;
  fs::create_directories(proton_logs);
  const fs::path local = dir.path() / "Local";
  fs::create_directories(local);
  EXPECT_EQ(dayz_log_dir(sys, local.string()), std::nullopt) << "a folder without DayZ in it: no log folder";
  fs::create_directories(dir.path() / "elsewhere");
  fs::create_directory_symlink(dir.path() / "elsewhere", local / "DayZ");
  EXPECT_EQ(dayz_log_dir(sys, local.string()), local / "DayZ") << "a link to a folder counts";
}

TEST_F(LogFolder, NoDayzNoFolder) {
  tarnwick::fake::TempDir other;
  auto bare = tarnwick::fake::build_standard_home(other.path() / "home", {.dayz = std::nullopt});
  EXPECT_EQ(tarnwick::game_logs::dayz_log_dir(tarnwick::fake::fake_system(bare.home), std::nullopt), std::nullopt);
}

}  // namespace
