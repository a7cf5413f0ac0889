/*
 * Checks the challenge cache, the choice of a socket for a server, pool creation and teardown, the
 * bounded reply queue and the async lock, then sends stray datagrams to a running pool. The cache
 * tests pass the time in as an argument, so expiry is tested without waiting. Tests with their own
 * io_context drive it by poll, which runs the handlers that are ready and returns, so the state
 * can be inspected between steps.
 */
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "async_mutex.hpp"
#include "fake_harness.hpp"
#include "reply_channel.hpp"

namespace vornick::test {
namespace {

const Endpoint kServer(asio::ip::make_address_v4("45.13.37.10"), 2303);

TEST(ChallengeCache, FreshForJustUnderThirtySeconds) {
  const auto t0 = Clock::now();
  // The members are the time the challenge was learned, its value, and whether info queries need
  // it too.
  const ChallengeEntry entry{t0, 42, true};
  EXPECT_TRUE(challenge_is_fresh(entry, t0 + 29900ms));
  // The limit itself is excluded: an age of exactly 30 s is stale.
  EXPECT_FALSE(challenge_is_fresh(entry, t0 + 30s));
  EXPECT_TRUE(challenge_is_fresh(entry, t0 - 5s));  // a clock step back counts as age 0
}

TEST(ChallengeCache, LookupByKind) {
  const auto t0 = Clock::now();
  struct Case {
    std::optional<ChallengeEntry> entry;
    QueryKind kind;
    std::optional<std::int32_t> challenge;
  };
  // Rules and player queries get a fresh challenge whatever the flag says, while an info query
  // gets it just when the flag is set. The last entry is 30 s old, so it is ignored.
  const Case cases[] = {
      {std::nullopt, QueryKind::Rules, std::nullopt},
      {ChallengeEntry{t0, 7, false}, QueryKind::Rules, 7},
      {ChallengeEntry{t0, 7, false}, QueryKind::Player, 7},
      {ChallengeEntry{t0, 7, false}, QueryKind::Info, std::nullopt},
      {ChallengeEntry{t0, 7, true}, QueryKind::Info, 7},
      {ChallengeEntry{t0 - 30s, 7, true}, QueryKind::Rules, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(challenge_lookup(c.entry, c.kind, t0), c.challenge);
}

TEST(ChallengeCache, UpdateKeepsTheInfoFlagOnlyFromAFreshEntry) {
  const auto t0 = Clock::now();
  // A challenge learned from an info query sets the flag. One learned from a rules query keeps the
  // flag of a fresh older entry: after 10 s it carries over, after 31 s it is lost.
  EXPECT_TRUE(challenge_update(std::nullopt, QueryKind::Info, 1, t0).info_needs_challenge);
  EXPECT_FALSE(challenge_update(std::nullopt, QueryKind::Rules, 1, t0).info_needs_challenge);
  EXPECT_TRUE(challenge_update(ChallengeEntry{t0, 9, true}, QueryKind::Rules, 1, t0 + 10s).info_needs_challenge);
  EXPECT_FALSE(challenge_update(ChallengeEntry{t0, 9, true}, QueryKind::Rules, 1, t0 + 31s).info_needs_challenge);
  const auto e = challenge_update(std::nullopt, QueryKind::Rules, -5, t0);
  EXPECT_EQ(e.challenge, -5);
  EXPECT_EQ(e.learned_at, t0);
}

TEST(ChallengeCache, PrunesStaleEntriesOnEvery4096thWrite) {
  ChallengeCache cache;
  const auto t0 = Clock::now();
  // Different indexes give different addresses, so no write replaces an earlier entry and the size
  // equals the number of writes until pruning.
  auto address = [](std::uint32_t i) { return Endpoint(asio::ip::address_v4(0x2D000000u + i), 2302); };
  // 100 entries go stale, then fresh writes follow.
  for (std::uint32_t i = 0; i < 100; ++i) cache.write(address(i), ChallengeEntry{t0, 1, false}, t0);
  const auto later = t0 + 40s;
  // Together with the first loop this makes 100 + 3995 = 4095 writes, one short of the pruning
  // write.
  for (std::uint32_t i = 100; i < 4095; ++i) cache.write(address(i), ChallengeEntry{later, 1, false}, later);
  EXPECT_EQ(cache.size(), 4095u);  // the 4095th write removed nothing
  cache.write(address(5000), ChallengeEntry{later, 1, false}, later);
  EXPECT_EQ(cache.size(), 3996u);  // the 4096th removed the 100 stale ones
  EXPECT_FALSE(cache.get(address(0)));
  EXPECT_TRUE(cache.get(address(100)));
}

TEST(SocketIndex, StableAndInRange) {
  // With a single socket, 0 is the one valid index.
  EXPECT_EQ(socket_index(kServer, 1), 0u);
  std::vector<std::size_t> seen(16);
  for (std::uint16_t port = 2300; port < 2500; ++port) {
    // The address stays the same here, so the port must take part in the choice or a single slot
    // would get all 200 endpoints.
    const Endpoint ep(kServer.address(), port);
    const auto i = socket_index(ep, 16);
    ASSERT_LT(i, 16u);
    EXPECT_EQ(i, socket_index(ep, 16));
    ++seen[i];
  }
  for (auto n : seen) EXPECT_GT(n, 0u);  // spreads over every socket
}

TEST(QueryPoolCreate, SocketCountIsClamped) {
  asio::io_context io;
  // 0 is raised to 1 and 17 is lowered to 16.
  for (auto [asked, got] : {std::pair{0, 1}, {1, 1}, {16, 16}, {17, 16}}) {
    auto pool = QueryPool::create(io.get_executor(), asked, {});
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->socket_count(), static_cast<std::size_t>(got));
    EXPECT_NE(pool->local_port(0), 0);
  }
  io.poll();
}

TEST(QueryPoolCreate, DestroyingThePoolClosesItsSockets) {
  asio::io_context io;
  std::uint16_t port = 0;
  {
    auto pool = QueryPool::create(io.get_executor(), 1, {});
    ASSERT_TRUE(pool);
    port = pool->local_port(0);
  }
  io.poll();  // the receive task ends on the socket's strand
  // poll marks the context stopped once it has no outstanding work; a receive still pending would
  // prevent that.
  EXPECT_TRUE(io.stopped());  // nothing of the pool is left running
  asio::ip::udp::socket again(io, asio::ip::udp::v4());
  std::error_code ec;
  // Binding to the same port would fail with an error if the pool's socket were still open.
  again.bind(Endpoint(asio::ip::address_v4::any(), port), ec);
  EXPECT_FALSE(ec) << ec.message();
}

TEST(ReplyChannel, HoldsAtMost64InArrivalOrder) {
  detail::ReplyChannel channel;
  // Offers 64 to 69 are dropped: a full channel keeps what it has and refuses the newcomer.
  for (int i = 0; i < 70; ++i) channel.offer({std::to_string(i), Clock::now()});
  EXPECT_EQ(channel.size(), 64u);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(channel.try_pop()->bytes, std::to_string(i));
  EXPECT_FALSE(channel.try_pop());
  channel.close();
  // The channel is empty by now, so this refusal comes from the closing and not from the limit.
  EXPECT_FALSE(channel.offer({"late", Clock::now()}));
  EXPECT_TRUE(channel.closed());
}

TEST(AsyncMutex, WaitersGetItInTheOrderTheyCame) {
  asio::io_context io;
  auto mutex = std::make_shared<detail::AsyncMutex>();
  // The lock is taken before the coroutines start, so that all three have to wait.
  ASSERT_TRUE(mutex->try_lock());
  std::vector<int> order;
  for (int i = 0; i < 3; ++i) {
    // The loop counter has moved on by the time the coroutine runs, so i is captured by value. The
    // lambda is passed uncalled, which lets co_spawn keep it and its captures alive for the
    // coroutine.
    asio::co_spawn(io, [&, i]() -> asio::awaitable<void> {
      // as_tuple returns the error code as a value where use_awaitable alone would throw.
      auto [ec] = co_await mutex->async_lock(asio::experimental::as_tuple(asio::use_awaitable));
      EXPECT_FALSE(ec);
      order.push_back(i);
      mutex->unlock();
    }, asio::detached);
  }
  io.poll();
  EXPECT_TRUE(order.empty());
  // One unlock is enough, since a waiter that gets the lock records its number and unlocks for the
  // next.
  mutex->unlock();
  io.poll();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(mutex->try_lock());
}

class PoolRouting : public FakeServerTest {};

TEST_F(PoolRouting, DatagramsFromUnknownSendersAreDroppedAndReceivingGoesOn) {
  start({server("open")});
  // Someone nobody asked sends to the pool's port.
  asio::ip::udp::socket stranger(io_, asio::ip::udp::v4());
  const Endpoint pool_port(asio::ip::address_v4::loopback(), pool_->local_port(0));
  // The bytes begin with the single-packet prefix, so the prefix alone gives no ground to refuse
  // them.
  for (int i = 0; i < 10; ++i) stranger.send_to(asio::buffer(std::string("\xFF\xFF\xFF\xFFI junk")), pool_port);
  io_.poll();
  // A reply after the junk shows that the receive loop did not end on it.
  auto reply = run(pool_->info(at("open")));
  EXPECT_TRUE(reply);
}

}  // namespace
}  // namespace vornick::test
