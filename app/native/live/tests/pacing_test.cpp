// Which servers are due, the record of when each was asked, the pacing gate
// and the shared pool, on a fake clock.
#include <gtest/gtest.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>

#include "live/tests/fake_live.hpp"

namespace tarnwick::live {
namespace {

using namespace testing;

std::vector<std::string> keys_of(const std::vector<LiveJob>& jobs) {
  std::vector<std::string> out;
  for (const auto& j : jobs) out.push_back(j.key);
  return out;
}

TEST(ScheduleQueries, KeepsEligibleKeysOncePerAddressInOrderWithTheFirstText) {
  FakeLive f;
  const std::vector<std::string> keys{"8.8.4.4:27016", "192.168.1.5:2302", "8.8.4.4:027016", "10.0.0.1:2302",
                                      "1.2.3.4:0",     "example:2302",     "9.9.9.9:2302",   "01.2.3.4:2302"};
  // Six of the eight go: two private addresses, a repeat of the first address under another
  // spelling, port 0, a host name and an address part with a leading zero. A leading zero in the
  // port is accepted, which is how the repeat is recognised.
  auto jobs = f.state->schedule_queries(keys, 30s);
  EXPECT_EQ(keys_of(jobs), (std::vector<std::string>{"8.8.4.4:27016", "9.9.9.9:2302"}));
  EXPECT_EQ(jobs[0].address, addr("8.8.4.4:27016"));
  EXPECT_TRUE(f.state->lock()->last_queried.empty()) << "scheduling marks nothing";
}

TEST(ScheduleQueries, TakesAtMostSixtyAndLeavesTheRestForALaterCall) {
  FakeLive f;
  const auto keys = public_keys(61);
  auto first = f.state->schedule_queries(keys, 30s);
  ASSERT_EQ(first.size(), 60u);
  EXPECT_EQ(first.back().key, keys[59]);
  // Marked by hand, since scheduling marks nothing. The limit counts due servers, not keys looked
  // at: the second call skips 60 marked keys and still reaches the 61st.
  for (const auto& job : first) f.state->mark_queried(job.address);
  auto second = f.state->schedule_queries(keys, 30s);
  EXPECT_EQ(keys_of(second), std::vector<std::string>{keys[60]});
}

TEST(ScheduleQueries, AnAddressIsDueExactlyMaxAgeAfterItWasAsked) {
  FakeLive f;
  const std::vector<std::string> key{"8.8.4.4:27016"};
  f.state->mark_queried(addr(key[0]));
  f.clock->advance(29900ms);
  EXPECT_TRUE(f.state->schedule_queries(key, 30s).empty());
  EXPECT_EQ(f.state->schedule_queries(key, 10s).size(), 1u);
  f.clock->advance(100ms);
  // At exactly 30 s the server is due; at 29.9 s it was not, though a maximum age of 10 s already
  // let it through.
  EXPECT_EQ(f.state->schedule_queries(key, 30s).size(), 1u);
  // An instant later than now counts as just asked.
  f.state->lock()->last_queried[addr(key[0])] = f.clock->now() + 5s;
  EXPECT_TRUE(f.state->schedule_queries(key, 30s).empty());
}

TEST(MarkQueried, PrunesOnlyPastTwentyThousandAndOnlyEntriesThirtyWholeSecondsOld) {
  FakeLive f;
  const Instant now = f.clock->now();
  {
    auto maps = f.state->lock();
    for (std::uint32_t i = 0; i < 20'001; ++i)
      maps->last_queried[Address(asio::ip::address_v4(0x2D000000 + i), 27016)] = now - 29900ms;
  }
  f.state->mark_queried(addr("8.8.4.4:27016"));
  // The size is past the limit, so pruning applies, but nothing is old enough to go: 20,001 + 1.
  EXPECT_EQ(f.state->lock()->last_queried.size(), 20'002u) << "29.9 s is 29 whole seconds";

  {
    auto maps = f.state->lock();
    for (std::uint32_t i = 0; i < 100; ++i) maps->last_queried[Address(asio::ip::address_v4(0x2D000000 + i), 27016)] = now - 30s;
    maps->last_queried[Address(asio::ip::address_v4(0x2D000000 + 100), 27016)] = now + 1h;  // later than now: age 0
  }
  f.state->mark_queried(addr("9.9.9.9:27016"));
  auto maps = f.state->lock();
  // Of the 20,002 entries 100 are now 30 s old and go, and the new mark adds one, which leaves
  // 19,903.
  EXPECT_EQ(maps->last_queried.size(), 20'003u - 100u);
  EXPECT_EQ(maps->last_queried.at(addr("9.9.9.9:27016")), now);
  EXPECT_TRUE(maps->last_queried.contains(Address(asio::ip::address_v4(0x2D000000 + 100), 27016)));
}

// Passes the gate and gives the query up at once.
asio::awaitable<Instant> through_gate(std::shared_ptr<LiveState> state, bool priority) {
  (void)co_await state->pacing_gate(priority);
  // The pass was dropped at the end of the line above without any sleep, so this is the moment the
  // gate let the caller in.
  co_return state->clock().now();
}

TEST(PacingGate, StartsAreNeverCloserThanTwoHundredMilliseconds) {
  FakeLive f;
  std::vector<std::shared_ptr<std::optional<Instant>>> passed;
  // Callers 0, 3, 6 and 9 have priority, so passes need not come in the order of the spawns; hence
  // the sort below.
  for (int i = 0; i < 12; ++i) passed.push_back(f.spawn(through_gate(f.state, i % 3 == 0)));
  f.run();
  std::vector<Instant> times;
  for (auto& p : passed) {
    ASSERT_TRUE(p->has_value());
    times.push_back(**p);
  }
  std::sort(times.begin(), times.end());
  EXPECT_EQ(times.front(), f.clock->start()) << "the first caller passes at once";
  for (std::size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], 200ms) << i;
  // Twelve passes run from 0 to 2200 ms, and the next start stays booked at 2400 though nobody
  // waits for it.
  EXPECT_EQ(f.state->lock()->next_start, times.back() + 200ms);
  EXPECT_EQ(f.state->lock()->priority_waiting, 0u);
}

TEST(PacingGate, APriorityCallerGoesBeforeBackgroundCallersThatWaitedLonger) {
  FakeLive f;
  auto first = f.spawn(through_gate(f.state, false));
  f.run_for(0ms);
  ASSERT_TRUE(first->has_value());
  auto b1 = f.spawn(through_gate(f.state, false));
  auto b2 = f.spawn(through_gate(f.state, false));
  f.run_for(50ms);
  // Comes at 50 ms, when both background callers already wait for the start at 200 ms, and still
  // gets it.
  auto p = f.spawn(through_gate(f.state, true));
  f.run();
  ASSERT_TRUE(p->has_value() && b1->has_value() && b2->has_value());
  const Instant t0 = f.clock->start();
  EXPECT_EQ(**p, t0 + 200ms);
  std::vector<Instant> rest{**b1, **b2};
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(rest, (std::vector<Instant>{t0 + 400ms, t0 + 600ms}));
}

TEST(PacingGate, AnAbandonedPriorityCallerGivesItsTicketBackAndBackgroundCallersGoOn) {
  FakeLive f;
  auto first = f.spawn(through_gate(f.state, false));
  f.run_for(0ms);
  asio::cancellation_signal cancel;
  bool abandoned = false;
  // Cancelling ends the sleep in the gate without a wake, which the fake clock turns into an
  // exception; the handler sees it as `e`.
  asio::co_spawn(f.io, through_gate(f.state, true),
                 asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr e, Instant) { abandoned = !!e; }));
  auto background = f.spawn(through_gate(f.state, false));
  f.run_for(10ms);
  EXPECT_EQ(f.state->lock()->priority_waiting, 1u);
  cancel.emit(asio::cancellation_type::terminal);
  f.run();
  EXPECT_TRUE(abandoned);
  EXPECT_EQ(f.state->lock()->priority_waiting, 0u);
  ASSERT_TRUE(background->has_value());
  // The background caller gets the first free start as if the priority caller had never come; a
  // ticket left behind would keep holding it back.
  EXPECT_EQ(**background, f.clock->start() + 200ms);
}

TEST(PacingGate, QueriesLeaveTwoHundredMillisecondsApartHoweverLateOneLeaves) {
  FakeLive f;
  // Late by less than the spacing, on time, late by more than the spacing
  // (past the moment the next would have started), on time.
  f.pool->send_delays = {190ms, 0ms, 450ms, 0ms, 0ms};
  live_visible(f.context(), public_keys(5), false);
  f.run();
  // The first leaves 190 ms late at 190; the next may go at 390 and does; the third passes at 590
  // and leaves 450 ms late at 1040; the last two follow at 1240 and 1440.
  std::vector<std::chrono::milliseconds> left;
  for (const Instant at : f.pool->start_times())
    left.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(at - f.clock->start()));
  // Each from the one before it really left, not from its pass through the gate.
  EXPECT_EQ(left, (std::vector<std::chrono::milliseconds>{190ms, 390ms, 1040ms, 1240ms, 1440ms}));
  EXPECT_EQ(f.emitted.size(), 5u);
  EXPECT_FALSE(f.state->lock()->start_unsent);
}

TEST(PacingGate, APassKeepsTheGateShutUntilItsQueryLeavesOrIsGivenUp) {
  FakeLive f;
  auto held = f.spawn([](std::shared_ptr<LiveState> s) -> asio::awaitable<bool> {
    // The pass is kept in a variable, so it lasts until the coroutine ends; discarded, as in
    // through_gate, it would be given up here.
    auto pass = co_await s->pacing_gate(false);
    co_await s->clock().sleep_until(s->clock().now() + 1s);  // never sent, then given up
    co_return true;
  }(f.state));
  f.run_for(100ms);
  auto next = f.spawn(through_gate(f.state, true));
  f.run();
  ASSERT_TRUE(held->has_value() && next->has_value());
  // The spacing of 200 ms has long gone by when the pass is given up at 1000, so the next caller
  // goes at once and not at 1200.
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(**next - f.clock->start()), 1000ms);
  EXPECT_FALSE(f.state->lock()->start_unsent);
}

TEST(QueryPool, ACreationThatFailsIsReportedByEachQueryAndTriedAgain) {
  FakeLive f;
  f.pool_error = vornick::QueryError::io(std::string("no sockets left"));
  auto a = f.spawn(query_server(*f.state, "8.8.4.4:27016", addr("8.8.4.4:27016")));
  auto b = f.spawn(query_server(*f.state, "9.9.9.9:27016", addr("9.9.9.9:27016")));
  f.run();
  ASSERT_TRUE(a->has_value() && b->has_value());
  EXPECT_FALSE((*a)->ok);
  EXPECT_EQ((*a)->error, "I/O error: no sockets left");
  EXPECT_EQ((*b)->error, "I/O error: no sockets left");
  // A failed creation is not kept, so each of the two queries tried for itself.
  EXPECT_EQ(f.pools_made, 2);

  f.pool_error.reset();
  f.serve("8.8.4.4:27016");
  auto c = f.spawn(query_server(*f.state, "8.8.4.4:27016", addr("8.8.4.4:27016")));
  auto d = f.spawn(query_server(*f.state, "8.8.4.4:27016", addr("8.8.4.4:27016")));
  f.run();
  EXPECT_TRUE((*c)->ok);
  EXPECT_TRUE((*d)->ok);
  // One of the two queries makes the third attempt, which succeeds, and the other uses the same
  // pool.
  EXPECT_EQ(f.pools_made, 3) << "a created pool is kept";
}

}  // namespace
}  // namespace tarnwick::live
