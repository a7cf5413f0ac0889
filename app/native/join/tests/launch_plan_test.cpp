/*
 * Pins down how launch input becomes a game command line: which options are refused and with what
 * text, which arguments come out and in what order, and how passwords are masked and ports and
 * player names picked. Mostly tables are used, where a row pairs an input with the exact result,
 * so changing a message or the order of checks breaks a row. The plan tests start from a new copy
 * of one sample input and alter it before calling build_launch_plan, which also applies the option
 * rules tested first. The tests share only constants and small builders, so they can run in any
 * order.
 */
#include "join/launch_plan.hpp"

#include <gtest/gtest.h>

#include "join/launch.hpp"
#include "join/tests/sample_launch_input.hpp"

namespace tarnwick::join {
namespace {

// Expected both from check_launch_options itself and, behind a prefix, from build_launch_plan, so
// the two tests can't drift apart on the wording.
const std::string kUnpaired = "There's a quote with no partner. Add the missing \".";

// Several rows break two rules at once to fix which one answers: length, then control characters,
// then an odd number of quotes, then two quotes in a row. For example, 513 quotes are also
// unpaired, yet the length message wins. The literal with \x85 is split in two because a hex
// escape would otherwise take the following b as another digit.
TEST(CheckLaunchOptions, RulesInOrder) {
  const struct {
    std::string extra;
    // No value means the options are accepted; otherwise this is the full message, which names the
    // option in lower case without its sign, so +MOD=@x is reported as -mod.
    std::optional<std::string> error;
  } cases[] = {
      {"", std::nullopt},
      {"  -world=empty  ", std::nullopt},
      {"--mod=x -modx -mods -nameless \"a b\"", std::nullopt},
      {"-connect", "-connect is set by Tarnwick for each server. Take it out."},
      {"-Connect=1.2.3.4", "-connect is set by Tarnwick for each server. Take it out."},
      {"+MOD=@x", "-mod is set by Tarnwick for each server. Take it out."},
      {"\"-mod=x\"", "-mod is set by Tarnwick for each server. Take it out."},  // quotes are not part of a word
      {"-x \"-pass\"word=1", "-password is set by Tarnwick for each server. Take it out."},
      {"-a -port=2302 -exe=y", "-port is set by Tarnwick for each server. Take it out."},
      {"\"a -name=b\"", std::nullopt},  // one word inside quotes, not an option
      {"a\"b", kUnpaired},
      {"-x=\\\"a\\\"", "Take out the backslash right before the quote."},
      {"a\\\"b\"", "Take out the backslash right before the quote."},
      // Inside quotes the game reads "" as a quote: -a=b c"d, not -a=b cd.
      {"-a=\"b c\"\"d\"", "Take out one of the two quotes in a row inside the quotes."},
      {"\"\"\"\"", "Take out one of the two quotes in a row inside the quotes."},
      {"-a=\"\" -b=\"x\" \"y\"", std::nullopt},  // empty quotes, and quoted parts side by side
      {"\"a\"\"", kUnpaired},  // three quotes: the count speaks first
      {"a\tb", "Keep the options on one line."},
      {"a\nb", "Keep the options on one line."},
      {"a\xC2\x85" "b", "Keep the options on one line."},  // U+0085
      {std::string(512, 'a'), std::nullopt},
      {std::string(513, 'a'), "That's too long for DayZ's command line."},
      {std::string(513, '"'), "That's too long for DayZ's command line."},  // length first
      {"\"\t", "Keep the options on one line."},  // controls before quotes
  };
  for (const auto& c : cases) {
    auto got = check_launch_options(c.extra);
    // The streamed got.error() in the else branch is evaluated only when the expectation fails, so
    // it isn't read on a result that holds no error.
    if (c.error) EXPECT_EQ(got, std::unexpected(*c.error)) << c.extra;
    else EXPECT_TRUE(got) << c.extra << ": " << got.error();
  }
}

// Returns by value, so a test can change its copy without affecting the next one.
LaunchInput input() { return testing::sample_launch_input(); }

TEST(BuildLaunchPlan, GoldenArguments) {
  LaunchInput in = input();
  // The third entry repeats the first id under another name. The plan keeps the first occurrence
  // and the given order, so two mods remain and 3100184576 stays ahead of 12.
  in.mods = {{3100184576, "/lib/steamapps/workshop/content/221100/3100184576", "Weapons"},
             {12, "/lib/steamapps/workshop/content/221100/12", "Maps"},
             {3100184576, "/lib/steamapps/workshop/content/221100/3100184576", "Weapons again"}};
  in.password = "s3cret word";
  in.window = true;
  in.no_pause = true;
  in.extra = "  -world=empty  ";
  auto plan = build_launch_plan(in);
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ(plan->exe, "/home/sam/Steam/steamapps/common/DayZ/DayZ_BE.exe");
  EXPECT_EQ(plan->folder, in.dayz_folder);
  // The links named by id and given relative to the game folder.
  EXPECT_EQ(plan->args, (std::vector<std::string>{
                            "0 1 1",
                            "-exe DayZ_x64.exe",
                            "\"-name=Survivor\"",
                            "\"-mod=!tarnwick\\@1f9rpq8;!tarnwick\\@c\"",
                            "\"-password=s3cret word\"",
                            "-window",
                            "-nopause",
                            "-world=empty",
                            "-connect=203.0.113.7:2302:27016",
                        }));
  // A link name is @ plus the id in base 36: 12 is a single digit, c, and 3100184576 becomes
  // 1f9rpq8. The same names appear in the -mod argument, so both must change together.
  EXPECT_EQ(plan->links,
            (std::vector<ModLink>{{"@1f9rpq8", "/lib/steamapps/workshop/content/221100/3100184576", 3100184576},
                                  {"@c", "/lib/steamapps/workshop/content/221100/12", 12}}));
  EXPECT_EQ(plan->extra, "-world=empty");
}

TEST(BuildLaunchPlan, TheLeastAServerNeeds) {
  auto plan = build_launch_plan(input());
  ASSERT_TRUE(plan);
  // Settings that aren't used leave no argument behind, not even an empty -mod or -password.
  EXPECT_EQ(plan->args, (std::vector<std::string>{"0 1 1", "-exe DayZ_x64.exe", "\"-name=Survivor\"",
                                                  "-connect=203.0.113.7:2302:27016"}));
  EXPECT_TRUE(plan->links.empty());
  EXPECT_EQ(plan->extra, "");
}

TEST(BuildLaunchPlan, RefusalsInOrder) {
  const std::string folder_text = "The DayZ folder has a character DayZ can't take: ";
  const struct {
    const char* what;
    // Changes a new sample for each row, so a refusal comes from that row's fault alone. Only
    // "address first" sets two, a bad address and port 0, to show that the address is checked
    // earlier.
    std::function<void(LaunchInput&)> change;
    std::string want;
  } cases[] = {
      {"address with a blank", [](LaunchInput& i) { i.ip = "1.2.3.4 "; }, "The server address isn't valid"},
      {"empty address", [](LaunchInput& i) { i.ip = ""; }, "The server address isn't valid"},
      {"address of 254 bytes", [](LaunchInput& i) { i.ip = std::string(254, 'a'); }, "The server address isn't valid"},
      {"address first", [](LaunchInput& i) { i.ip = "x_y"; i.game_port = 0; }, "The server address isn't valid"},
      {"game port 0", [](LaunchInput& i) { i.game_port = 0; }, "The server's game port isn't known"},
      {"password of 257 bytes", [](LaunchInput& i) { i.password = std::string(257, 'p'); },
       "That password is too long for DayZ."},
      {"password ending in a backslash", [](LaunchInput& i) { i.password = "abc\\"; },
       "DayZ can't take a password with quotes, line breaks or a backslash at the end."},
      {"password with a quote", [](LaunchInput& i) { i.password = "a\"b"; },
       "DayZ can't take a password with quotes, line breaks or a backslash at the end."},
      {"password with a line break", [](LaunchInput& i) { i.password = "a\nb"; },
       "DayZ can't take a password with quotes, line breaks or a backslash at the end."},
      {"extra", [](LaunchInput& i) { i.extra = "-Connect=1.2.3.4"; },
       "Extra launch options: -connect is set by Tarnwick for each server. Take it out."},
      {"extra too long", [](LaunchInput& i) { i.extra = std::string(513, 'x'); },
       "Extra launch options: That's too long for DayZ's command line."},
      {"extra quote", [](LaunchInput& i) { i.extra = "a\"b"; }, "Extra launch options: " + kUnpaired},
      {"folder with a semicolon", [](LaunchInput& i) { i.dayz_folder = "/home/sam/Games;Old/DayZ"; },
       folder_text + "/home/sam/Games;Old/DayZ"},
      {"folder with a quote", [](LaunchInput& i) { i.dayz_folder = "/home/sam/\"x\"/DayZ"; },
       folder_text + "/home/sam/\"x\"/DayZ"},
      {"folder ending in a separator", [](LaunchInput& i) { i.dayz_folder = "/home/sam/DayZ/"; },
       folder_text + "/home/sam/DayZ/"},
      {"folder with a line break", [](LaunchInput& i) { i.dayz_folder = "/home/sam/a\nb/DayZ"; },
       folder_text + "/home/sam/a\nb/DayZ"},
      {"folder that isn't UTF-8", [](LaunchInput& i) { i.dayz_folder = "/home/sam/\xff/DayZ"; },
       folder_text + "/home/sam/\xEF\xBF\xBD/DayZ"},
  };
  for (const auto& c : cases) {
    LaunchInput in = input();
    c.change(in);
    auto got = build_launch_plan(in);
    // A plan that was built counts as an empty string. Since no row wants an empty message, an
    // input wrongly accepted fails here without error() being read on a success.
    EXPECT_EQ(got ? std::string() : got.error(), c.want) << c.what;
  }
  // The accepted side of the password limits: 256 bytes pass where 257 are refused, and a
  // backslash is fine except at the end, where it would stand right before the argument's closing
  // quote.
  LaunchInput longest = input();
  longest.password = std::string(256, 'p');
  EXPECT_TRUE(build_launch_plan(longest));
  longest.password = "back\\slash inside";
  EXPECT_TRUE(build_launch_plan(longest));
}

// Matching needs the opening quote, so plain -password=x is left as it is. The mask is a fixed
// eight stars plus a closing quote, whether the value was the seven characters of hunter2 or
// nothing at all, so its length doesn't show.
TEST(MaskPasswordArgs, OnlyTheQuotedFormThePlanBuilds) {
  EXPECT_EQ(mask_password_args({"\"-password=hunter2\"", "-password=x", "\"-password=", "\"-name=a\""}),
            (std::vector<std::string>{"\"-password=********\"", "-password=x", "\"-password=********\"",
                                      "\"-name=a\""}));
}

LaunchRequest req(std::string key, std::string ip, std::optional<std::uint16_t> query_port) {
  LaunchRequest r;
  r.key = std::move(key);
  r.ip = std::move(ip);
  r.game_port = 2302;
  r.query_port = query_port;
  return r;
}

TEST(ResolveQueryPort, TheKeysPortUnlessTheRequestNamesOne) {
  const struct {
    LaunchRequest r;
    std::expected<std::uint16_t, std::string> want;
  } cases[] = {
      {req("10.0.0.5:27016", "10.0.0.5", std::nullopt), 27016},
      {req("10.0.0.5:27016", "10.0.0.5", 0), 27016},
      {req("10.0.0.5:27016", "10.0.0.5", 27016), 27016},
      {req("10.0.0.5:27016", "10.0.0.5", 27017), std::unexpected("The server's address doesn't match its query port")},
      {req("other:27016", "10.0.0.5", 27017), 27017},
      {req("10.0.0.5:abc", "10.0.0.5", std::nullopt), std::unexpected("The server's query port isn't known")},
      {req("10.0.0.5:+27016", "10.0.0.5", std::nullopt), 27016},
      {req("10.0.0.5:0", "10.0.0.5", std::nullopt), std::unexpected("The server's query port isn't known")},
      {req("10.0.0.5:0", "10.0.0.5", 5), 5},
      {req("10.0.0.5:70000", "10.0.0.5", std::nullopt), std::unexpected("The server's query port isn't known")},
      {req("10.0.0.6:27016", "10.0.0.5", std::nullopt), std::unexpected("The server's query port isn't known")},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_query_port(c.r), c.want) << c.r.key;
}

TEST(ChoosePlayerName, ChoiceThenDayzsOwnThenSurvivor) {
  // Names that must not be taken over from the game's own setting. The match ignores case and the
  // blanks around the name, so " Sam.Smith " is caught by this entry.
  const std::vector<std::string> priv = {"sam.smith"};
  EXPECT_EQ(choose_player_name("  Bob  ", "Sam", priv), "Bob");
  // A choice with a slash is unusable and gives way to the next source instead of being repaired.
  // Blank or absent names are passed over in the same way, down to the fixed Survivor.
  EXPECT_EQ(choose_player_name("Bo/b", "Sam", priv), "Sam");
  EXPECT_EQ(choose_player_name("Bo/b", " Sam.Smith ", priv), "Survivor");  // gives the PC user away
  EXPECT_EQ(choose_player_name("sam.smith", std::nullopt, priv), "sam.smith");  // the player's own choice stands
  EXPECT_EQ(choose_player_name(std::nullopt, std::nullopt, priv), "Survivor");
  EXPECT_EQ(choose_player_name("   ", "", priv), "Survivor");
}

}  // namespace
}  // namespace tarnwick::join
