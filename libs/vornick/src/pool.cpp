/*
 * Runs the UDP sockets of a query pool and the tables its exchanges share. Each socket has a
 * receive task that alternates between waiting and reading in bursts; a datagram goes by its
 * sender's address to the channel registered there, or is dropped. The tasks own their PoolSocket
 * and the routing table but not PoolCore, so the core can be destroyed while they run, and its
 * destructor ends them by closing the sockets. The challenge functions decide how long, and for
 * which queries, a server's challenge is used again.
 */
#include <algorithm>
#include <bit>

#include <asio/post.hpp>

#include "pool_core.hpp"

namespace vornick {
namespace detail {
namespace {

constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;
// Datagrams taken off a socket per turn before the task lets others run.
constexpr int kReceiveBurst = 64;
// Keeps a persistent socket error from turning the receive task into a busy loop.
constexpr auto kReceiveErrorPause = std::chrono::milliseconds(10);

void receive_ready(std::shared_ptr<PoolSocket> s);

// Takes the reference to the socket first, because s is moved into the handler. The handler's
// share keeps the PoolSocket alive for as long as a wait is pending.
void wait_readable(std::shared_ptr<PoolSocket> s) {
  auto& socket = s->socket;
  socket.async_wait(asio::socket_base::wait_read, [s = std::move(s)](std::error_code ec) mutable {
    if (ec == asio::error::operation_aborted || !s->socket.is_open()) return;
    receive_ready(std::move(s));
  });
}

void receive_ready(std::shared_ptr<PoolSocket> s) {
  for (int i = 0; i < kReceiveBurst; ++i) {
    Endpoint from;
    std::error_code ec;
    const std::size_t n = s->socket.receive_from(asio::buffer(s->buffer), from, 0, ec);
    // The socket is drained; since it is non-blocking, this is the normal end of a burst.
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      wait_readable(std::move(s));
      return;
    }
    // Port-unreachable answers to earlier sends name no peer; the exchange
    // concerned simply runs into its time-out.
    if (ec == asio::error::connection_refused || ec == asio::error::connection_reset) continue;
    if (ec) {
      if (!s->socket.is_open()) return;
      s->pause.expires_after(kReceiveErrorPause);
      s->pause.async_wait([s](std::error_code wait_ec) mutable {
        // The socket is checked as well as the error code, because a wait that had already expired
        // when the timer was cancelled still reports success.
        if (wait_ec != asio::error::operation_aborted && s->socket.is_open()) wait_readable(std::move(s));
      });
      return;
    }
    const auto arrived = Clock::now();
    // endpoint_key converts the address with to_v4, which throws for anything but IPv4.
    if (!from.address().is_v4()) continue;
    // The returned share keeps the channel alive even if its entry is removed before the datagram
    // is offered.
    if (auto channel = s->shared->route(endpoint_key(from))) {
      channel->offer(Datagram{std::string(s->buffer.data(), n), arrived});
    }
  }
  // Copied out before s is moved into the lambda, as the order in which call arguments are
  // evaluated is not fixed.
  auto strand = s->strand;
  asio::post(strand, [s = std::move(s)]() mutable { receive_ready(std::move(s)); });
}

std::uint64_t rotl(std::uint64_t x, int b) { return std::rotl(x, b); }

// The order of the steps is part of the algorithm, and the additions are meant to wrap modulo
// 2^64.
void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1, v1 = rotl(v1, 13), v1 ^= v0, v0 = rotl(v0, 32);
  v2 += v3, v3 = rotl(v3, 16), v3 ^= v2;
  v0 += v3, v3 = rotl(v3, 21), v3 ^= v0;
  v2 += v1, v1 = rotl(v1, 17), v1 ^= v2, v2 = rotl(v2, 32);
}

// SipHash-1-3 with both keys 0, for inputs shorter than 8 bytes.
std::uint64_t siphash13_short(const std::uint8_t* data, std::size_t len) {
  std::uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL;
  std::uint64_t v2 = 0x6c7967656e657261ULL, v3 = 0x7465646279746573ULL;
  // The length fills the top byte and the data the bytes below it, so up to 7 bytes fit in this
  // single block.
  std::uint64_t m = static_cast<std::uint64_t>(len & 0xFF) << 56;
  for (std::size_t i = 0; i < len; ++i) m |= static_cast<std::uint64_t>(data[i]) << (8 * i);
  v3 ^= m;
  sip_round(v0, v1, v2, v3);
  v0 ^= m;
  v2 ^= 0xFF;
  for (int i = 0; i < 3; ++i) sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace

// A key has one channel at a time. The one it displaces is closed after the lock is released, so
// that nothing close() sets off runs under pending_mutex.
void PoolShared::register_channel(std::uint64_t key, std::shared_ptr<ReplyChannel> channel) {
  std::shared_ptr<ReplyChannel> replaced;
  {
    std::lock_guard lock(pending_mutex);
    auto& slot = pending_replies[key];
    replaced = std::exchange(slot, std::move(channel));
  }
  if (replaced) replaced->close();
}

// Goes by key alone, whichever channel holds the entry, and does nothing when there is none. As
// above, closing waits until the lock is released.
void PoolShared::remove_pending(std::uint64_t key) {
  std::shared_ptr<ReplyChannel> removed;
  {
    std::lock_guard lock(pending_mutex);
    auto it = pending_replies.find(key);
    if (it == pending_replies.end()) return;
    removed = std::move(it->second);
    pending_replies.erase(it);
  }
  removed->close();
}

std::shared_ptr<ReplyChannel> PoolShared::route(std::uint64_t key) {
  std::lock_guard lock(pending_mutex);
  auto it = pending_replies.find(key);
  return it == pending_replies.end() ? nullptr : it->second;
}

PoolCore::~PoolCore() {
  for (auto& s : sockets) {
    // The receive task runs on the socket's strand; closing there ends it.
    asio::post(s->strand, [s] {
      std::error_code ec;
      s->socket.close(ec);
      s->pause.cancel();
    });
  }
}

// Creates the address's mutex on first use. The caller gets a share, not the locked mutex, and
// gives it back through release_address_lock.
std::shared_ptr<AsyncMutex> PoolCore::take_address_lock(std::uint64_t key) {
  std::lock_guard lock(locks_mutex);
  auto& slot = locks[key];
  if (!slot) slot = std::make_shared<AsyncMutex>();
  return slot;
}

void PoolCore::release_address_lock(std::uint64_t key, std::shared_ptr<AsyncMutex>& share) {
  std::lock_guard lock(locks_mutex);
  // Must come before the count is read: with the caller's share still alive the count would be at
  // least 2 and the entry would stay. A count of 1 means only the table is left, and no new share
  // can be taken from it while locks_mutex is held.
  share.reset();
  auto it = locks.find(key);
  if (it != locks.end() && it->second.use_count() == 1) locks.erase(it);
}

void start_receive_loop(const std::shared_ptr<PoolSocket>& socket) { wait_readable(socket); }

}  // namespace detail

// Age is cut to whole seconds, so 29.9 s still counts as 29 and is fresh, while 30 s is not. A now
// taken before the entry was learned also counts as fresh.
bool challenge_is_fresh(const ChallengeEntry& entry, Clock::time_point now) {
  if (now <= entry.learned_at) return true;
  return std::chrono::duration_cast<std::chrono::seconds>(now - entry.learned_at).count() <= 29;
}

std::optional<std::int32_t> challenge_lookup(const std::optional<ChallengeEntry>& entry, QueryKind kind,
                                             Clock::time_point now) {
  if (!entry || !challenge_is_fresh(*entry, now)) return std::nullopt;
  // Many servers ask a challenge for Rules but not for Info; Info carries one
  // only once an Info exchange with the server needed it.
  if (kind == QueryKind::Info && !entry->info_needs_challenge) return std::nullopt;
  return entry->challenge;
}

ChallengeEntry challenge_update(const std::optional<ChallengeEntry>& previous, QueryKind kind,
                                std::int32_t challenge, Clock::time_point now) {
  const bool previous_fresh = previous && challenge_is_fresh(*previous, now);
  ChallengeEntry entry;
  entry.learned_at = now;
  entry.challenge = challenge;
  // Once Info has needed a challenge, that stays known as long as updates arrive in time. After an
  // Info challenge at 0 s, a Rules challenge at 10 s keeps the flag, but one that first comes at
  // 40 s clears it.
  entry.info_needs_challenge = kind == QueryKind::Info || (previous_fresh && previous->info_needs_challenge);
  return entry;
}

// May return an entry that is too old; challenge_lookup is what judges its age. The address must
// be IPv4 here and in write, because endpoint_key throws otherwise.
std::optional<ChallengeEntry> ChallengeCache::get(const Endpoint& address) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(detail::endpoint_key(address));
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void ChallengeCache::write(const Endpoint& address, const ChallengeEntry& entry, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  entries_[detail::endpoint_key(address)] = entry;
  // Stale entries are removed on every kPruneEvery-th write, which bounds their build-up without a
  // timer. Until then size() counts them too.
  if (++updates_ % kPruneEvery == 0) {
    std::erase_if(entries_, [now](const auto& kv) { return !challenge_is_fresh(kv.second, now); });
  }
}

std::size_t ChallengeCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

// Maps an address to the same socket each time for a given count, as the hash has fixed keys. The
// port goes in high byte first: 2302 is 0x08FE, so bytes 08 FE. Addresses that are not IPv4 hash
// as four zeros and differ only by port.
std::size_t socket_index(const Endpoint& address, std::size_t socket_count) {
  if (socket_count <= 1) return 0;
  std::uint8_t bytes[6];
  if (address.address().is_v4()) {
    const auto octets = address.address().to_v4().to_bytes();
    std::copy(octets.begin(), octets.end(), bytes);
  } else {
    std::fill(bytes, bytes + 4, 0);
  }
  bytes[4] = static_cast<std::uint8_t>(address.port() >> 8);
  bytes[5] = static_cast<std::uint8_t>(address.port() & 0xFF);
  return static_cast<std::size_t>(detail::siphash13_short(bytes, sizeof bytes) % socket_count);
}

std::expected<QueryPool, QueryError> QueryPool::create(asio::any_io_executor executor, std::size_t socket_count,
                                                       QueryPoolConfig config) {
  auto core = std::make_shared<detail::PoolCore>();
  core->config = config;
  const std::size_t n = std::clamp<std::size_t>(socket_count, 1, kMaxSockets);
  for (std::size_t i = 0; i < n; ++i) {
    auto s = std::make_shared<detail::PoolSocket>(executor, core->shared);
    std::error_code ec;
    s->socket.open(asio::ip::udp::v4(), ec);
    // Leaving early drops the core, whose destructor closes the sockets already added.
    if (ec) return std::unexpected(QueryError::io(ec));
    // A larger buffer rides out bursts of replies; the system may refuse it.
    s->socket.set_option(asio::socket_base::receive_buffer_size(detail::kReceiveBufferBytes), ec);
    // Overwrites ec, so a refused buffer size is forgotten. Non-blocking mode is required, or
    // receive_ready would block its thread on an empty socket.
    s->socket.non_blocking(true, ec);
    // Port 0 lets the system choose a free port, which local_port reports.
    if (!ec) s->socket.bind(Endpoint(asio::ip::address_v4::any(), 0), ec);
    if (ec) {
      std::error_code ignored;
      s->socket.close(ignored);
      return std::unexpected(QueryError::io(ec));
    }
    core->sockets.push_back(std::move(s));
  }
  // Started only after every socket is bound, so a failed create leaves no receive task behind.
  for (const auto& s : core->sockets) detail::start_receive_loop(s);
  return QueryPool(std::move(core));
}

const QueryPoolConfig& QueryPool::config() const { return core_->config; }
std::size_t QueryPool::socket_count() const { return core_->sockets.size(); }

std::uint16_t QueryPool::local_port(std::size_t socket) const {
  std::error_code ec;
  // An index outside the pool throws std::out_of_range; a failed query of the socket gives 0.
  const auto local = core_->sockets.at(socket)->socket.local_endpoint(ec);
  return ec ? 0 : local.port();
}

bool QueryPool::routes_replies_from(const Endpoint& address) const {
  if (!address.address().is_v4()) return false;
  return core_->shared->route(detail::endpoint_key(address)) != nullptr;
}

bool QueryPool::holds_address_lock(const Endpoint& address) const {
  if (!address.address().is_v4()) return false;
  std::lock_guard lock(core_->locks_mutex);
  // True while the table has an entry, which includes callers still queued for the mutex, not just
  // the one holding it.
  return core_->locks.contains(detail::endpoint_key(address));
}

std::optional<ChallengeEntry> QueryPool::cached_challenge(const Endpoint& address) const {
  if (!address.address().is_v4()) return std::nullopt;
  return core_->challenges.get(address);
}

}  // namespace vornick
