// A stand-in's in-game clock: it runs on from its keywords' time at DayZ's
// day speed, and faster by the night factor at night, and a scenario turns it on.
#include <gtest/gtest.h>

#include <chrono>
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
      // 14 hours by day at 4 and 10 by night at 32: a whole day in 13,725 s.
      {"a year of whole days later, the same minute", 600, 2300 * 13725.0 + 15, 4, 8, 601},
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

TEST(ServerClock, AClockThatHeldAtAMomentReadsTheSameWhoeverAsksWhen) {
  using namespace std::chrono;
  const double held_at = 1767225600;  // 2026-01-01 00:00:00 UTC
  const auto at = [&](double seconds) { return system_clock::time_point(duration_cast<system_clock::duration>(duration<double>(held_at + seconds))); };
  const std::string keywords = "battleye,etm4.000000,entm8.000000,19:58";
  EXPECT_EQ(keywords_since(keywords, held_at, at(30)), "battleye,etm4.000000,entm8.000000,20:00");
  EXPECT_EQ(keywords_since(keywords, held_at, at(60)), "battleye,etm4.000000,entm8.000000,20:16");
  EXPECT_EQ(keywords_since(keywords, held_at, at(13725.0 * 400 + 60)), "battleye,etm4.000000,entm8.000000,20:16");
  // Asked before that moment, it reads as it held.
  EXPECT_EQ(keywords_since(keywords, held_at, at(-600)), keywords);
}

TEST(ServerClock, AScenarioServerRunsItsClockOnlyWhenAsked) {
  auto scenario = parse_scenario(
      R"({"servers":[{"name":"a","clock":true},{"name":"b"},{"name":"c","clock":1767225600},{"name":"d","clock":false}]})");
  ASSERT_TRUE(scenario) << scenario.error();
  ASSERT_TRUE(scenario->servers.at(0).clock);
  EXPECT_FALSE(scenario->servers.at(0).clock->held_at);
  EXPECT_FALSE(scenario->servers.at(1).clock);
  ASSERT_TRUE(scenario->servers.at(2).clock);
  EXPECT_EQ(scenario->servers.at(2).clock->held_at, 1767225600.0);
  EXPECT_FALSE(scenario->servers.at(3).clock);
  EXPECT_FALSE(parse_scenario(R"({"servers":[{"name":"e","clock":"soon"}]})"));
}

}  // namespace
}  // namespace tarnwick::fake
