#include "join/game_launcher.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include <fmt/format.h>

#include "join/launch_plan.hpp"
#include "join/link_names.hpp"
#include "join/tests/sample_launch_input.hpp"
#include "join/windows_command_line.hpp"
#include "platform/process.hpp"

namespace tarnwick::join {
namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::string>;

TEST(SplitWindowsCommandLine, QuotesGroupAndBackslashesHalveOnlyBeforeAQuote) {
  const struct {
    std::string line;
    Args want;
  } cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"\"-name=Sam Smith\" -x", {"-name=Sam Smith", "-x"}},
      {"-x=\"a b\"c d", {"-x=a bc", "d"}},  // a quoted part inside an argument
      {"\"\" x", {"", "x"}},                 // an empty argument
      {"a\\b c\\\\d", {"a\\b", "c\\\\d"}},   // backslashes not before a quote are literal
      {"a\\\"b", {"a\"b"}},                  // \" is a quote
      {"a\\\\\"b c\"", {"a\\b c"}},          // \\" is a backslash and a quote that opens
      {"a\\\\\\\"b", {"a\\\"b"}},            // \\\" is a backslash and a quote
      {"\"-mod=!tarnwick\\@a;!tarnwick\\@b\"", {"-mod=!tarnwick\\@a;!tarnwick\\@b"}},
      {"\"open", {"open"}},  // a quote never closed runs to the end
      {"-a=\"b c\"\"d\"", {"-a=b c\"d"}},   // "" inside quotes is a quote, and the part goes on
      {"\"\"\"\" x", {"\"", "x"}},
      {"a\"\"b c", {"ab", "c"}},         // "" outside quotes is an empty quoted part
  };
  for (const auto& c : cases) EXPECT_EQ(split_windows_command_line(c.line), c.want) << c.line;
}

TEST(LinkNamesHere, TheWorkshopIdInBase36WhateverTheTitle) {
  EXPECT_EQ(id_link_name(3100184576), "@1f9rpq8");
  EXPECT_EQ(id_link_name(0), "@0");
  EXPECT_EQ(id_link_name(35), "@z");
  EXPECT_EQ(id_link_name(UINT64_MAX), "@3w5e11264sgsf");
  const std::vector<std::pair<std::uint64_t, std::string>> mods = {
      {1559212036, "Community Framework"}, {1564026768, "Code \"Lock\"; & $(x)"}, {36, ""}};
  EXPECT_EQ(game_link_names(mods), (Args{"@psbbpg", "@pv6is0", "@10"}));
  EXPECT_EQ(game_mod_path("Z:\\home\\sam\\DayZ", "@psbbpg"), "!tarnwick\\@psbbpg");
}

LaunchInput input() { return testing::sample_launch_input(); }

// `count` installed mods with ids as Steam gives them today (ten digits).
std::vector<WantedLink> mods(std::size_t count) {
  std::vector<WantedLink> out;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t id = 3'000'000'000 + i * 7'919;
    out.push_back({id, fmt::format("/lib/steamapps/workshop/content/221100/{}", id),
                   fmt::format("A Long Workshop Title With Spaces Number {}", i)});
  }
  return out;
}

GameCommand command_for(const LaunchInput& in) {
  auto plan = build_launch_plan(in);
  if (!plan) throw std::runtime_error(plan.error());
  auto command = game_command(*plan);
  if (!command) throw std::runtime_error(command.error());
  return *command;
}

// What a POSIX shell makes of the shown command, with "steam" standing for a
// function that prints its arguments one a line.
Args as_the_shell_reads_it(const std::string& shown) {
  auto sh = platform::ChildProcess::start({.argv = {"sh", "-c", "steam() { printf '%s\\n' \"$@\"; }; " + shown}});
  if (!sh) throw std::runtime_error(sh.error());
  Args out = {"steam"};
  while (auto line = sh->read_line(10s)) out.push_back(*line);
  EXPECT_EQ(sh->wait(10s), 0) << shown;
  return out;
}

std::size_t after_the_app_id(const Args& argv) {
  std::size_t n = 0;
  for (std::size_t i = 3; i < argv.size(); ++i) n += argv[i].size() + (i > 3 ? 1 : 0);
  return n;
}

TEST(GameCommand, SteamWithoutItsLauncherAndEveryValueWhole) {
  LaunchInput in = input();
  in.name = "Sam Smith";
  in.mods = mods(2);
  in.password = "open $esame";
  in.window = true;
  in.extra = " -world=empty  -dologs ";
  const GameCommand c = command_for(in);
  EXPECT_EQ(c.argv, (Args{"steam", "-applaunch", "221100", "-nolauncher", "-name=Sam Smith",
                          "-mod=!tarnwick\\@1dm4etc;!tarnwick\\@1dm4kxb", "-password=open $esame", "-window",
                          "-world=empty", "-dologs", "-connect=203.0.113.7:2302:27016"}));
  EXPECT_EQ(c.shown,
            "steam -applaunch 221100 -nolauncher '-name=Sam Smith' '-mod=!tarnwick\\@1dm4etc;!tarnwick\\@1dm4kxb' "
            "'-password=********' -window -world=empty -dologs -connect=203.0.113.7:2302:27016");
}

// Names, passwords and extra options holding what a shell or the game's
// command line would take as syntax: each reaches the game as it is, and the
// shown command, pasted into a shell, gives back exactly what is started.
TEST(GameCommand, OutsideTextArrivesWholeAndTheShownCommandPastesBack) {
  const struct {
    std::string name, password, extra;
    Args extra_args;
  } cases[] = {
      {"Sam Smith", "open $esame", "-world=empty -dologs", {"-world=empty", "-dologs"}},
      {"$(touch pwned) `id`", "$(touch pwned); `id` & echo", "-x=$(id) -y=`id`", {"-x=$(id)", "-y=`id`"}},
      {"Tom & Jerry", "a;b&c|d", "-a=1;2 -b=3&4", {"-a=1;2", "-b=3&4"}},
      {"it's me", "it's 'quoted'", "-say=\"it's a b\"", {"-say=it's a b"}},
      {"Zoë Ünal", "pässwörd ünïcödé", "-profiles=Ünïcode -名=値", {"-profiles=Ünïcode", "-名=値"}},
      {"a  b", "back\\slash in\\\\side", "-path=C:\\a\\b \"-dir=C:\\Program Files\\x\"",
       {"-path=C:\\a\\b", "-dir=C:\\Program Files\\x"}},
      {"-connect=1.2.3.4", " lead and trail ", "\"\" -empty", {"", "-empty"}},
  };
  for (const auto& c : cases) {
    LaunchInput in = input();
    in.name = c.name;
    in.password = c.password;
    in.extra = c.extra;
    in.mods = mods(3);
    const GameCommand got = command_for(in);
    Args want = {"steam", "-applaunch", "221100", "-nolauncher", "-name=" + c.name,
                 "-mod=!tarnwick\\@1dm4etc;!tarnwick\\@1dm4kxb;!tarnwick\\@1dm4r1a", "-password=" + c.password};
    want.insert(want.end(), c.extra_args.begin(), c.extra_args.end());
    want.push_back("-connect=203.0.113.7:2302:27016");
    EXPECT_EQ(got.argv, want) << c.name;

    Args masked = want;
    masked[6] = "-password=********";
    EXPECT_EQ(as_the_shell_reads_it(got.shown), masked) << got.shown;
    EXPECT_EQ(got.shown.find(c.password), std::string::npos) << got.shown;
  }
}

TEST(GameCommand, FortyModsStartUnder900CharactersMoreAreRefused) {
  LaunchInput in = input();
  in.name = "Sam Smith";
  in.password = "open $esame";
  in.extra = "-world=empty -dologs";
  in.window = true;
  in.no_pause = true;
  in.mods = mods(40);
  const GameCommand forty = command_for(in);
  EXPECT_LT(after_the_app_id(forty.argv), 900u);

  in.mods = mods(60);
  auto plan = build_launch_plan(in);
  ASSERT_TRUE(plan);
  EXPECT_EQ(game_command(*plan),
            std::unexpected(std::string("This server needs 60 mods, more than Steam can pass to DayZ in one start.")));
}

// The Flatpak Steam is called through "flatpak run" with the same game
// arguments, the same limit on them and the same shown form.
TEST(GameCommand, EachSteamItsOwnCallTheSameGameArgumentsAndLimit) {
  const struct {
    SteamKind steam;
    Args call;
    std::string shown_call;
  } cases[] = {
      {SteamKind::kNative, {"steam"}, "steam"},
      {SteamKind::kFlatpak, {"flatpak", "run", "com.valvesoftware.Steam"}, "flatpak run com.valvesoftware.Steam"},
  };
  for (const auto& c : cases) {
    LaunchInput in = input();
    in.steam = c.steam;
    in.name = "Sam Smith";
    in.password = "open $esame";
    in.mods = mods(40);
    const GameCommand got = command_for(in);
    ASSERT_GT(got.argv.size(), c.call.size() + 3);
    EXPECT_EQ(Args(got.argv.begin(), got.argv.begin() + static_cast<std::ptrdiff_t>(c.call.size())), c.call);
    const Args rest(got.argv.begin() + static_cast<std::ptrdiff_t>(c.call.size()), got.argv.end());
    in.steam = SteamKind::kNative;
    const GameCommand native = command_for(in);
    EXPECT_EQ(rest, Args(native.argv.begin() + 1, native.argv.end()));
    EXPECT_EQ(Args(rest.begin(), rest.begin() + 3), (Args{"-applaunch", "221100", "-nolauncher"}));
    EXPECT_EQ(got.shown, c.shown_call + native.shown.substr(std::string("steam").size()));
    EXPECT_EQ(got.shown.find("open $esame"), std::string::npos);

    in.steam = c.steam;
    in.mods = mods(60);
    auto plan = build_launch_plan(in);
    ASSERT_TRUE(plan);
    EXPECT_EQ(game_command(*plan),
              std::unexpected(std::string("This server needs 60 mods, more than Steam can pass to DayZ in one start.")));
  }
}

TEST(GameCommand, TheLimitIsBelow900AndLongExtraOptionsAreNamedAsTheCause) {
  LaunchInput in = input();
  in.mods = mods(20);
  in.extra = "-x=";
  const std::size_t base = after_the_app_id(command_for(in).argv);
  ASSERT_LT(base, 899u);
  in.extra = "-x=" + std::string(899 - base, 'a');
  EXPECT_EQ(after_the_app_id(command_for(in).argv), 899u);
  in.extra += "a";
  auto plan = build_launch_plan(in);
  ASSERT_TRUE(plan);
  const std::string too_long =
      "Extra launch options: That's more than Steam can pass to DayZ in one start. Shorten them.";
  EXPECT_EQ(game_command(*plan), std::unexpected(too_long));

  // Without any mods the extra options are the cause as well.
  LaunchInput bare = input();
  bare.ip = std::string(250, 'a');
  bare.password = std::string(256, 'p');
  bare.name = std::string(64, 'n');
  bare.extra = std::string(300, 'x');
  auto bare_plan = build_launch_plan(bare);
  ASSERT_TRUE(bare_plan);
  EXPECT_EQ(game_command(*bare_plan), std::unexpected(too_long));
}

}  // namespace
}  // namespace tarnwick::join
