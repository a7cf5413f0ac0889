// A wandering player count: a few players a move, one move per period, never
// far from the scenario's count, and what a scenario says of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "player_drift.hpp"
#include "scenario.hpp"

namespace tarnwick::fake {
namespace {

using std::chrono::milliseconds;
const PlayerDrift::Clock::time_point kStart{std::chrono::hours(1)};

// The offsets seen once a period (plus a bit, so each look falls between moves).
std::vector<int> walk(PlayerDrift& drift, const DriftSpec& spec, int periods) {
  std::vector<int> seen;
  for (int k = 0; k <= periods; ++k) seen.push_back(drift.offset(spec, kStart + milliseconds(k * spec.every_ms + 7)));
  return seen;
}

TEST(PlayerDrift, MovesAFewPlayersAPeriodAndStaysWithinItsBand) {
  const DriftSpec spec{3, 4000};
  PlayerDrift drift(1);
  const auto seen = walk(drift, spec, 500);
  EXPECT_EQ(seen.front(), 0);
  int moves = 0;
  for (std::size_t k = 1; k < seen.size(); ++k) {
    EXPECT_LE(std::abs(seen[k] - seen[k - 1]), kDriftStep) << k;
    EXPECT_LE(std::abs(seen[k]), 3) << k;
    moves += seen[k] != seen[k - 1];
  }
  EXPECT_GT(moves, 100);
  bool reached_both_edges = false;
  for (int low : seen) {
    if (low != -3) continue;
    for (int high : seen) reached_both_edges |= high == 3;
  }
  EXPECT_TRUE(reached_both_edges);
}

TEST(PlayerDrift, NoMoveWithinAPeriodAndOneEachPeriodAfterAQuietSpell) {
  const DriftSpec spec{100, 1000};
  PlayerDrift drift(5);
  EXPECT_EQ(drift.offset(spec, kStart), 0);
  EXPECT_EQ(drift.offset(spec, kStart + milliseconds(999)), 0);
  // Ten periods pass unasked: ten moves of at most a step each, at once.
  const int after = drift.offset(spec, kStart + milliseconds(10'500));
  EXPECT_LE(std::abs(after), 10 * kDriftStep);
  // The next move is due a whole period after the tenth, not after the look.
  EXPECT_EQ(drift.offset(spec, kStart + milliseconds(10'999)), after);
}

TEST(PlayerDrift, TheSameSeedWandersTheSameWay) {
  const DriftSpec spec{5, 2000};
  PlayerDrift a(9), b(9), c(10);
  EXPECT_EQ(walk(a, spec, 60), walk(b, spec, 60));
  EXPECT_NE(walk(b, spec, 60), walk(c, spec, 60));
}

TEST(PlayerDrift, TheRepliedCountStaysWithinTheSlots) {
  struct Case {
    std::uint8_t count;
    int offset;
    std::uint8_t slots;
    std::uint8_t replied;
  };
  for (const auto& c : {Case{30, 2, 60, 32}, Case{1, -3, 60, 0}, Case{59, 3, 60, 60}, Case{30, 0, 60, 30},
                        Case{70, 1, 60, 70}, Case{70, -2, 60, 68}}) {
    EXPECT_EQ(drifted(c.count, c.offset, c.slots), c.replied) << int(c.count) << " " << c.offset;
  }
}

TEST(PlayerDrift, AScenarioServerWandersOnlyWhenItSaysSo) {
  const auto scenario = parse_scenario(R"({"servers": [
    {"name": "wandering", "players": 20, "drift": {"players": 4, "every_ms": 3000}},
    {"name": "steady", "players": 20}]})");
  ASSERT_TRUE(scenario) << scenario.error();
  const auto& wandering = scenario->servers.at(0).drift;
  ASSERT_TRUE(wandering);
  EXPECT_EQ(wandering->players, 4);
  EXPECT_EQ(wandering->every_ms, 3000u);
  EXPECT_FALSE(scenario->servers.at(1).drift);
}

}  // namespace
}  // namespace tarnwick::fake
