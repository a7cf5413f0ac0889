#pragma once
// The query pool: the one place where server queries meet the network.
//
// A pool owns 1 to 16 IPv4 UDP sockets on an Asio executor and lets any number
// of concurrent A2S exchanges share them. Received datagrams are routed by
// their sender's address and port to the exchange that talks to that server;
// one exchange at a time talks to one address; challenges that servers hand
// out are remembered for 30 seconds so the next exchange can send them at once.
//
// Usage (C++20 coroutines on Asio):
//
//   auto pool = vornick::QueryPool::create(io.get_executor(), 1, {.timeout = 1500ms, .retries = 1});
//   if (!pool) ... pool.error().message() ...
//   // inside a coroutine running on the same io_context:
//   auto info = co_await pool->info(endpoint);          // InfoQueryReply or QueryError
//   auto rules = co_await pool->query(endpoint, vornick::QueryKind::Rules);
//   if (rules) auto pairs = vornick::parse_rules(rules->payload);
//
// Time-outs and resends follow the pool's QueryPoolConfig. A caller that wants
// a deadline of its own, or that abandons a query (a newer round overtook
// it), cancels it the Asio way: race it against a timer with
// asio::experimental::awaitable_operators (`co_await (pool.info(ep) ||
// timer.async_wait(asio::use_awaitable))`), or bind a cancellation slot to the
// co_spawn that runs it and emit the signal. An abandoned query undoes
// everything it registered (its reply route, its place in the per-address
// queue or its hold on the address) and never writes the challenge cache.
//
// Threading: the pool may run on a multi-threaded io_context; its tables are
// guarded by plain mutexes held only for single map operations. Copies of a
// QueryPool share one pool; it closes its sockets when the last copy and the
// last running query are gone. Destroy it before its io_context.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/udp.hpp>

#include "vornick/error.hpp"
#include "vornick/reader.hpp"
#include "vornick/wire.hpp"

namespace vornick {

using Clock = std::chrono::steady_clock;
using Endpoint = asio::ip::udp::endpoint;

struct QueryPoolConfig {
  // How long one attempt waits for an acceptable reply, from the completion
  // of its send.
  std::chrono::nanoseconds timeout = std::chrono::milliseconds(1500);
  // How many times a query sends its request again after a time-out.
  std::uint8_t retries = 1;
};

struct ChallengeEntry {
  Clock::time_point learned_at;
  std::int32_t challenge = 0;
  bool info_needs_challenge = false;  // an Info exchange had to answer a challenge
  bool operator==(const ChallengeEntry&) const = default;
};

// Fresh for just under 30 seconds: the age in whole seconds is at most 29.
bool challenge_is_fresh(const ChallengeEntry& entry, Clock::time_point now);
std::optional<std::int32_t> challenge_lookup(const std::optional<ChallengeEntry>& entry, QueryKind kind,
                                             Clock::time_point now);
ChallengeEntry challenge_update(const std::optional<ChallengeEntry>& previous, QueryKind kind,
                                std::int32_t challenge, Clock::time_point now);

// The challenge cache: one entry per server address, pruned of stale entries
// on every 4096th write. Thread-safe.
class ChallengeCache {
 public:
  static constexpr std::uint64_t kPruneEvery = 4096;

  std::optional<ChallengeEntry> get(const Endpoint& address) const;
  void write(const Endpoint& address, const ChallengeEntry& entry, Clock::time_point now);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::uint64_t, ChallengeEntry> entries_;
  std::uint64_t updates_ = 0;
};

// Which of `socket_count` sockets talks to `address`: a fixed SipHash-1-3 of
// the address and port, so one server always uses the same socket.
std::size_t socket_index(const Endpoint& address, std::size_t socket_count);

struct QueryReply {
  std::string payload;  // starts with the reply type byte; no datagram header
  std::chrono::nanoseconds ping{};
};

struct InfoQueryReply {
  InfoReply info;
  std::chrono::nanoseconds ping{};
};

namespace detail {
struct PoolCore;
}

// Told once per exchange, right after its first request has left the socket
// (never for an exchange that fails before sending): a caller that spaces its
// queries counts from the moment they really went out.
using SentNotice = std::function<void()>;

class QueryPool {
 public:
  static constexpr std::size_t kMaxSockets = 16;

  // Opens min(max(socket_count, 1), 16) sockets bound to 0.0.0.0 on ports the
  // system picks and starts receiving on `executor`. Io on failure.
  static std::expected<QueryPool, QueryError> create(asio::any_io_executor executor, std::size_t socket_count,
                                                     QueryPoolConfig config);

  // One A2S exchange: request, challenges, split replies, time-outs and
  // resends. Player is supported; the system asks only for Info and Rules.
  asio::awaitable<std::expected<QueryReply, QueryError>> query(Endpoint address, QueryKind kind,
                                                               SentNotice sent = {}) const;
  // query(Info) and parse_info over its payload.
  asio::awaitable<std::expected<InfoQueryReply, QueryError>> info(Endpoint address, SentNotice sent = {}) const;

  const QueryPoolConfig& config() const;
  std::size_t socket_count() const;
  std::uint16_t local_port(std::size_t socket) const;

  // Views of the pool's tables, for diagnostics and tests.
  bool routes_replies_from(const Endpoint& address) const;
  bool holds_address_lock(const Endpoint& address) const;
  std::optional<ChallengeEntry> cached_challenge(const Endpoint& address) const;

 private:
  explicit QueryPool(std::shared_ptr<detail::PoolCore> core) : core_(std::move(core)) {}
  std::shared_ptr<detail::PoolCore> core_;
};

}  // namespace vornick
