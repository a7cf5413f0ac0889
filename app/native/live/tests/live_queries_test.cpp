// Rounds for the rows on screen, the selected server and manual refreshes,
// on a fake clock and a fake pool.
#include <gtest/gtest.h>

#include "live/tests/fake_live.hpp"

namespace tarnwick::live {
namespace {

using namespace testing;

// Starts a round over `keys` and runs it until `until` after the start of the fake clock;
// the number of queries it started by then.
std::size_t round_until(FakeLive& f, const std::vector<std::string>& keys, std::chrono::milliseconds until) {
  live_visible(f.context(), keys, false);
  // The clock stops at the last sleeper due by the limit, not at the limit itself: with 850 ms the
  // fifth query leaves at 800 and is answered at 840, and the one due at 1000 keeps waiting.
  f.run(f.clock->start() + until);
  return f.pool->starts.size();
}

TEST(LiveVisible, QueriesEachDueServerPacedAndEmitsEveryAnswerFailuresIncluded) {
  FakeLive f;
  auto keys = public_keys(5);
  for (std::size_t i = 0; i < 4; ++i) f.serve(keys[i], "srv" + std::to_string(i));  // the 5th never answers
  live_visible(f.context(), keys, false);
  f.run();
  const auto starts = f.pool->start_times();
  ASSERT_EQ(starts.size(), 5u);
  for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], 200ms);
  ASSERT_EQ(f.emitted.size(), 5u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(f.emitted[i].key, keys[i]);
    EXPECT_TRUE(f.emitted[i].ok);
    EXPECT_EQ(f.emitted[i].name, "srv" + std::to_string(i));
  }
  EXPECT_EQ(f.emitted[4], (ServerInfo{.key = keys[4], .ok = false, .error = "timeout"}));
  EXPECT_EQ(f.state->generation.load(), 1u);

  // Within 30 s nothing is due again; a forced push asks after 10 s.
  f.clock->advance(10s);
  live_visible(f.context(), keys, false);
  f.run();
  EXPECT_EQ(f.pool->starts.size(), 5u);
  // The last server was asked 800 ms in and answered at 840, so 10 s later the youngest mark is
  // 10.04 s old: past the 10 s of a forced call, short of the 30 s of a plain one.
  live_visible(f.context(), keys, true);
  f.run();
  EXPECT_EQ(f.pool->starts.size(), 10u);
}

TEST(LiveVisible, ANewerCallEndsAnOlderRoundWhichStartsNoFurtherQuery) {
  FakeLive f;
  auto keys = public_keys(60);
  ASSERT_EQ(round_until(f, keys, 850ms), 5u);  // starts at 0, 200, ..., 800 ms
  std::vector<std::string> newer(keys.begin() + 3, keys.begin() + 8);  // 3 and 4 were asked, 5..7 not
  live_visible(f.context(), newer, false);
  f.run();
  EXPECT_EQ(f.pool->started_addresses(),
            (std::vector<Address>{addr(keys[0]), addr(keys[1]), addr(keys[2]), addr(keys[3]), addr(keys[4]),
                                  addr(keys[5]), addr(keys[6]), addr(keys[7])}));
  // Marks are set as each query's turn comes, not when the round is scheduled: 5 of the old round
  // and 3 of the new one are marked, and the other 52 stay due.
  EXPECT_EQ(f.state->lock()->last_queried.size(), 8u) << "dropped jobs stay unmarked";
  EXPECT_EQ(f.emitted.size(), 8u);
}

TEST(LiveVisible, AnEmptyOrNothingDueCallStillEndsTheRunningRound) {
  FakeLive f;
  auto keys = public_keys(10);
  ASSERT_EQ(round_until(f, keys, 250ms), 2u);
  live_visible(f.context(), std::vector<std::string>{}, false);
  // An empty call has nothing to start but must still raise the generation, since that is what
  // tells the older round to stop before its third query at 400 ms.
  EXPECT_EQ(f.state->generation.load(), 2u);
  f.run();
  EXPECT_EQ(f.pool->starts.size(), 2u);
}

TEST(LiveVisible, WhilePausedSchedulesNothingAndLeavesTheGenerationAndARunningRoundStops) {
  FakeLive f;
  auto keys = public_keys(10);
  ASSERT_EQ(round_until(f, keys, 250ms), 2u);
  f.state->game_running = true;
  live_visible(f.context(), keys, true);
  // The generation does not move, so it is the pause itself that ends the round here.
  EXPECT_EQ(f.state->generation.load(), 1u);
  f.run();
  EXPECT_EQ(f.pool->starts.size(), 2u) << "the round stops at its next look";
  EXPECT_EQ(f.emitted.size(), 2u) << "queries already started still end in events";
  f.state->game_running = false;
  f.state->window_minimised = true;
  live_visible(f.context(), public_keys(3, 2303), false);
  f.run();
  EXPECT_EQ(f.pool->starts.size(), 2u);
}

TEST(LiveSelected, StartsOnePacedQueryAndNotAgainWithinTwoAndAHalfSeconds) {
  FakeLive f;
  f.serve("8.8.4.4:27016");
  EXPECT_TRUE(live_selected(f.context(), "8.8.4.4:27016"));
  EXPECT_TRUE(f.state->lock()->last_queried.contains(addr("8.8.4.4:27016"))) << "marked before the gate";
  // Refused although no task has run yet, because the call before set the mark itself rather than
  // leaving it to the task.
  EXPECT_FALSE(live_selected(f.context(), "8.8.4.4:27016"));
  f.run();
  ASSERT_EQ(f.emitted.size(), 1u);
  EXPECT_TRUE(f.emitted[0].ok);
  // The answer moved the clock to 40 ms, so this goes forward by what is missing to exactly 2499
  // ms; the next step makes it 2500, when the server is due.
  f.clock->advance(f.clock->start() + 2499ms - f.clock->now());  // marked at the start
  EXPECT_FALSE(live_selected(f.context(), "8.8.4.4:27016"));
  f.clock->advance(1ms);
  EXPECT_TRUE(live_selected(f.context(), "8.8.4.4:27016"));
  EXPECT_FALSE(live_selected(f.context(), "192.168.1.5:2302"));
  EXPECT_FALSE(live_selected(f.context(), "not a key"));
}

TEST(LiveSelected, PausedMeansFalseAndAPauseDuringTheGateDropsTheQuery) {
  FakeLive f;
  f.state->window_minimised = true;
  EXPECT_FALSE(live_selected(f.context(), "8.8.4.4:27016"));
  f.state->window_minimised = false;
  // Hold the gate so that the task waits, then pause.
  auto first = f.spawn([](std::shared_ptr<LiveState> s) -> asio::awaitable<bool> {
    (void)co_await s->pacing_gate(false);
    co_return true;
  }(f.state));
  // Lets the holder through at time 0 without moving the clock; the next pass is then due at 200
  // ms, so the task of the selected server has to wait.
  f.run_for(0ms);
  EXPECT_TRUE(live_selected(f.context(), "8.8.4.4:27016"));
  f.state->game_running = true;
  f.run();
  EXPECT_TRUE(f.pool->starts.empty());
  EXPECT_TRUE(f.emitted.empty());
  // The mark stays although no query left; live_refresh differs, as it marks only once it is
  // through the gate and not paused.
  EXPECT_TRUE(f.state->lock()->last_queried.contains(addr("8.8.4.4:27016")));
}

TEST(LiveSelected, AServerFoundByAddressIsNotScheduledThoughARefreshAcceptsIt) {
  FakeLive f;
  f.serve("192.168.1.5:2303");
  EXPECT_FALSE(live_selected(f.context(), "192.168.1.5:2303"));
  auto refused = f.spawn(live_refresh(f.context(), "192.168.1.5:2303"));
  f.run();
  EXPECT_EQ(**refused, std::unexpected(std::string("not a public server address")));
  // Puts the address in by hand, as though it had been found by address. A refresh accepts it from
  // here on, live_selected still does not.
  f.state->lock()->direct.insert(addr("192.168.1.5:2303"));
  EXPECT_FALSE(live_selected(f.context(), "192.168.1.5:2303"));
  auto accepted = f.spawn(live_refresh(f.context(), "192.168.1.5:2303"));
  f.run();
  ASSERT_TRUE(accepted->has_value() && (*accepted)->has_value());
  EXPECT_TRUE((**accepted)->ok);
  EXPECT_FALSE(f.state->resolve_server_key("192.168.1.5:2304")) << "only the found address";
}

TEST(LiveRefresh, ConcurrentCallsShareOneQueryAndItsAnswerAndEmitNothing) {
  FakeLive f;
  f.serve("8.8.4.4:27016", "shared");
  auto a = f.spawn(live_refresh(f.context(), "8.8.4.4:27016"));
  // Another spelling of the same port: flights are shared by parsed address, not by text.
  auto b = f.spawn(live_refresh(f.context(), "8.8.4.4:027016"));
  auto c = f.spawn(live_refresh(f.context(), "8.8.4.4:27016"));
  f.run();
  ASSERT_EQ(f.pool->starts.size(), 1u);
  for (const auto& r : {a, b, c}) {
    ASSERT_TRUE(r->has_value() && (*r)->has_value());
    const ServerInfo& info = ***r;
    EXPECT_EQ(info.name, "shared");
    EXPECT_EQ(info.key, "8.8.4.4:27016") << "the key of the call that started the flight";
  }
  EXPECT_TRUE(f.emitted.empty());
  // An ended flight has to leave the map, or the next call would wait on one that is over.
  EXPECT_TRUE(f.state->lock()->in_flight.empty());
  // A call after the flight ended starts a new one.
  auto d = f.spawn(live_refresh(f.context(), "8.8.4.4:27016"));
  f.run();
  EXPECT_EQ(f.pool->starts.size(), 2u);
  EXPECT_TRUE(d->has_value());
}

TEST(LiveRefresh, JumpsAheadOfARoundAndAFailedQueryIsAnAnswerNotAnError) {
  FakeLive f;
  round_until(f, public_keys(10), 100ms);
  auto refresh = f.spawn(live_refresh(f.context(), "9.9.9.9:2303"));
  f.run();
  const auto order = f.pool->started_addresses();
  ASSERT_EQ(order.size(), 11u);
  // The round took the start at 0 and waits for 200 ms; the refresh takes that place and the round
  // goes on from 400, which makes 10 + 1 starts.
  EXPECT_EQ(order[1], addr("9.9.9.9:2303"));
  EXPECT_EQ(f.pool->starts[1].at, f.clock->start() + 200ms);
  ASSERT_TRUE(refresh->has_value() && (*refresh)->has_value());
  EXPECT_EQ(***refresh, (ServerInfo{.key = "9.9.9.9:2303", .ok = false, .error = "timeout"}));
}

TEST(LiveRefresh, RefusedWhenPausedBeforeOrAfterTheGate) {
  FakeLive f;
  f.serve("8.8.4.4:27016");
  f.state->game_running = true;
  auto before = f.spawn(live_refresh(f.context(), "8.8.4.4:27016"));
  f.run();
  EXPECT_EQ(**before, std::unexpected(std::string(kPausedText)));
  f.state->game_running = false;

  // The state is a parameter and not a capture: the lambda is gone after this statement, while its
  // coroutine runs on and owns what it was given.
  auto holder = f.spawn([](std::shared_ptr<LiveState> s) -> asio::awaitable<bool> {
    (void)co_await s->pacing_gate(false);
    co_return true;
  }(f.state));
  f.run_for(0ms);
  auto a = f.spawn(live_refresh(f.context(), "8.8.4.4:27016"));
  auto b = f.spawn(live_refresh(f.context(), "8.8.4.4:27016"));
  f.run_for(50ms);
  f.state->window_minimised = true;
  f.run();
  EXPECT_EQ(**a, std::unexpected(std::string(kPausedText)));
  // Both calls wait on one flight, so the single refusal after the gate has to reach both.
  EXPECT_EQ(**b, std::unexpected(std::string(kPausedText)));
  EXPECT_TRUE(f.pool->starts.empty());
  EXPECT_FALSE(f.state->lock()->last_queried.contains(addr("8.8.4.4:27016")));
}

TEST(LiveRefresh, AFlightThatEndsWithoutAnOutcomeFailsItsCallersWithChannelClosed) {
  FakeLive f;
  auto flight = std::make_shared<Flight>();
  auto receiver = flight->subscribe(f.io.get_executor());
  auto got = f.spawn(receive(receiver));
  // Closed before `run` starts the receiver, so it must notice a flight already over and not wait
  // for an answer.
  flight->close();
  f.run();
  EXPECT_EQ(**got, std::unexpected(std::string("channel closed")));
}

}  // namespace
}  // namespace tarnwick::live
