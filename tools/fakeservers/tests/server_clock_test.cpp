// A stand-in's in-game clock: it runs on from its keywords' time at DayZ's
// day speed, and faster by the night factor at night, and a scenario turns it on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario.hpp"
#include "server_clock.hpp"

namespace tarnwick::fake {
namespace {

TEST(ServerClock, RunsAtTheDaysSpeedByDayAndFasterAtNight) {
  struct Case {
    const char* what;
    double minute, seconds, etm, entm, want;
  };
  const std::vector<Case> cases = {
      {"a day minute at etm 4 takes 15 s", 600, 15, 4, 8, 601},
      {"a night minute at etm 4, entm 8 takes under 2 s", 1260, 15, 4, 8, 1268},
      {"across dusk: 1 day minute, then night speed", 1199, 15 + 15.0 / 8, 4, 8, 1201},
      {"across midnight it starts the day again", 1439, 60.0 / 32, 4, 8, 0},
      {"across dawn the day's speed again", 359, 60.0 / 32 + 15, 4, 8, 361},
      {"etm 1: real time", 720, 120, 1, 1, 722},
      {"etm 0 stands still", 720, 1000, 0, 8, 720},
      {"no time passed", 5, 0, 4, 8, 5},
  };
  for (const auto& c : cases) EXPECT_NEAR(run_clock(c.minute, c.seconds, c.etm, c.entm), c.want, 1e-6) << c.what;
}

TEST(ServerClock, TheKeywordsTimeMovesOnAndTheRestStays) {
  struct Case {
    const char* keywords;
    double seconds;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"battleye,lqs0,etm4.000000,entm8.000000,14:05", 60, "battleye,lqs0,etm4.000000,entm8.000000,14:09"},
      {"battleye,etm4.000000,entm8.000000,7:05", 0, "battleye,etm4.000000,entm8.000000,7:05"},
      {"etm4.000000,entm8.000000,9:59", 15, "etm4.000000,entm8.000000,10:00"},
      {"etm4.000000,entm8.000000,23:59", 15, "etm4.000000,entm8.000000,00:07"},
      {"no3rd,12:00", 60, "no3rd,12:01"},                 // no speeds: real time
      {"battleye,etm4.000000", 600, "battleye,etm4.000000"},  // no time of day: as it was
      {"etm4.000000,24:00,10:00", 15, "etm4.000000,24:00,10:01"},  // "24:00" is no time of day
  };
  for (const auto& c : cases) EXPECT_EQ(keywords_after(c.keywords, c.seconds), c.want) << c.keywords;
}

TEST(ServerClock, AScenarioServerRunsItsClockOnlyWhenAsked) {
  auto scenario = parse_scenario(R"({"servers":[{"name":"a","clock":true},{"name":"b"}]})");
  ASSERT_TRUE(scenario) << scenario.error();
  EXPECT_TRUE(scenario->servers.at(0).clock);
  EXPECT_FALSE(scenario->servers.at(1).clock);
}

}  // namespace
}  // namespace tarnwick::fake
