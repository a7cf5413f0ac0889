// The query exchange: one A2S question to one server through the pool.
#include <utility>

#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "pool_core.hpp"

namespace vornick {
namespace {

using detail::PoolCore;
using detail::ReplyChannel;
using std::chrono::nanoseconds;

constexpr auto kAwait = asio::experimental::as_tuple(asio::use_awaitable);
// A server that keeps answering with new challenges is not going to answer.
constexpr int kMaxChallengeReplies = 3;

// Holds the caller's place for one server address: a share of the address's
// mutex, and the mutex itself once acquired. Undone in reverse on any exit.
class AddressLock {
 public:
  AddressLock(std::shared_ptr<PoolCore> core, std::uint64_t key)
      : core_(std::move(core)), key_(key), mutex_(core_->take_address_lock(key)) {}
  ~AddressLock() {
    if (held_) mutex_->unlock();
    core_->release_address_lock(key_, mutex_);
  }
  AddressLock(const AddressLock&) = delete;
  AddressLock& operator=(const AddressLock&) = delete;

  detail::AsyncMutex& mutex() { return *mutex_; }
  void set_held() { held_ = true; }

 private:
  std::shared_ptr<PoolCore> core_;
  std::uint64_t key_;
  std::shared_ptr<detail::AsyncMutex> mutex_;
  bool held_ = false;
};

// The exchange's entry in the routing table, removed (and its channel
// closed) on any exit.
class Registration {
 public:
  Registration(std::shared_ptr<PoolCore> core, std::uint64_t key)
      : core_(std::move(core)), key_(key), channel_(std::make_shared<ReplyChannel>()) {
    core_->shared->register_channel(key_, channel_);
  }
  ~Registration() {
    core_->shared->remove_pending(key_);
    channel_->close();
  }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

  ReplyChannel& channel() { return *channel_; }

 private:
  std::shared_ptr<PoolCore> core_;
  std::uint64_t key_;
  std::shared_ptr<ReplyChannel> channel_;
};

void keep_smaller(std::optional<nanoseconds>& best, const std::optional<nanoseconds>& offer) {
  if (offer && (!best || *offer < *best)) best = offer;
}

QueryError aborted() { return QueryError::io(asio::error::make_error_code(asio::error::operation_aborted)); }

asio::awaitable<std::expected<QueryReply, QueryError>> run_exchange(std::shared_ptr<PoolCore> core, Endpoint address,
                                                                   QueryKind kind, SentNotice on_sent) {
  const std::uint64_t key = detail::endpoint_key(address);
  const auto cancellation = co_await asio::this_coro::cancellation_state;
  AddressLock address_lock(core, key);
  if (!address_lock.mutex().try_lock()) {
    auto [ec] = co_await address_lock.mutex().async_lock(kAwait);
    if (ec) co_return std::unexpected(aborted());
  }
  address_lock.set_held();

  // Registered before the first send: a reply that beat the registration
  // would be dropped as unrouted.
  Registration registration(core, key);
  ReplyChannel& channel = registration.channel();
  auto& socket = core->sockets[socket_index(address, core->sockets.size())]->socket;
  asio::steady_timer timer(co_await asio::this_coro::executor);

  const auto snapshot = core->challenges.get(address);
  std::optional<std::int32_t> challenge = challenge_lookup(snapshot, kind, Clock::now());
  bool challenge_from_cache = challenge.has_value();
  std::optional<std::int32_t> learned;
  int challenge_replies = 0;
  int retries_left = core->config.retries;
  bool resend_after_timeout = false;
  Clock::time_point send_time{};
  Clock::time_point last_send_done{};
  Clock::time_point deadline{};
  std::optional<nanoseconds> first_delay;
  std::optional<nanoseconds> best_delay;
  SplitReply split;
  const std::uint8_t reply_type = reply_type_byte(kind);

  for (;;) {
    const std::string request = build_request(kind, challenge);
    // The round trip is timed from just before the send that went out: the
    // server may answer before this thread runs again after the call, and a
    // clock read then would make the ping shorter than the server took.
    Clock::time_point before_send{};
    for (;;) {
      std::error_code ec;
      before_send = Clock::now();
      socket.send_to(asio::buffer(request), address, 0, ec);
      if (ec != asio::error::would_block && ec != asio::error::try_again) {
        if (ec) co_return std::unexpected(QueryError::io(ec));
        break;
      }
      auto [wait_ec] = co_await socket.async_wait(asio::socket_base::wait_write, kAwait);
      if (wait_ec) co_return std::unexpected(QueryError::io(wait_ec));
    }
    const auto sent = Clock::now();
    if (on_sent) std::exchange(on_sent, {})();
    // A resend after a time-out keeps the clock of the original send, so the
    // ping tells how long the server really took to answer.
    if (!resend_after_timeout) send_time = before_send;
    last_send_done = sent;
    deadline = sent + core->config.timeout;
    split.clear();
    first_delay.reset();

    bool send_again = false;
    while (!send_again) {
      auto datagram = channel.try_pop();
      if (!datagram) {
        if (channel.closed()) co_return std::unexpected(QueryError::io("query pool closed"));
        if (Clock::now() >= deadline) {
          if (retries_left == 0) co_return std::unexpected(QueryError::timed_out());
          --retries_left;
          resend_after_timeout = true;
          // A cached challenge that met silence may be stale: retry without it.
          if (challenge_from_cache) {
            challenge.reset();
            challenge_from_cache = false;
          }
          send_again = true;
          continue;
        }
        if (cancellation.cancelled() != asio::cancellation_type::none) co_return std::unexpected(aborted());
        auto [ec] = co_await channel.async_wait(timer, deadline, kAwait);
        if (ec == asio::error::operation_aborted) co_return std::unexpected(aborted());
        continue;
      }

      // Only a datagram taken off the socket after the latest send completed
      // can time this attempt; anything older was already on its way.
      if (!first_delay && datagram->arrived >= last_send_done) first_delay = datagram->arrived - send_time;

      auto header = parse_packet_header(datagram->bytes);
      if (!header) {
        if (header.error().kind() == QueryError::Kind::Unsupported) co_return std::unexpected(header.error());
        continue;
      }
      std::string joined;
      std::string_view candidate;
      if (auto* single = std::get_if<SinglePacket>(&*header)) {
        candidate = single->payload;
      } else {
        auto added = split.add_part(std::get<SplitPacket>(*header));
        if (!added || !*added) continue;
        joined = std::move(**added);
        candidate = joined;
      }

      if (candidate.size() >= 5 && static_cast<std::uint8_t>(candidate[0]) == kChallengeType) {
        keep_smaller(best_delay, first_delay);
        resend_after_timeout = false;
        if (++challenge_replies > kMaxChallengeReplies) {
          co_return std::unexpected(QueryError::malformed("server keeps sending challenges"));
        }
        challenge = learned = read_i32_at(candidate, 1);
        challenge_from_cache = false;
        send_again = true;
        continue;
      }
      if (!candidate.empty() && static_cast<std::uint8_t>(candidate[0]) == reply_type) {
        keep_smaller(best_delay, first_delay);
        nanoseconds ping;
        if (best_delay) {
          ping = *best_delay;
        } else {
          // The reply was taken off the socket before the latest send had
          // completed (a loaded machine); time it to now rather than report a
          // zero or negative round trip.
          ping = std::max<nanoseconds>(Clock::now() - send_time, nanoseconds(1));
        }
        if (learned) {
          const auto now = Clock::now();
          core->challenges.write(address, challenge_update(snapshot, kind, *learned, now), now);
        }
        co_return QueryReply{std::string(candidate), ping};
      }
      // Another reply type (a late answer to an earlier question) or a short
      // 'A': not ours, keep waiting for the same deadline.
    }
  }
}

}  // namespace

asio::awaitable<std::expected<QueryReply, QueryError>> QueryPool::query(Endpoint address, QueryKind kind,
                                                                       SentNotice sent) const {
  if (!address.address().is_v4()) co_return std::unexpected(QueryError::unsupported("the query pool is IPv4 only"));
  try {
    co_return co_await run_exchange(core_, address, kind, std::move(sent));
  } catch (const std::system_error& e) {
    // Asio throws operation_aborted into a cancelled coroutine at its next wait.
    co_return std::unexpected(QueryError::io(e.code()));
  }
}

asio::awaitable<std::expected<InfoQueryReply, QueryError>> QueryPool::info(Endpoint address, SentNotice sent) const {
  auto reply = co_await query(address, QueryKind::Info, std::move(sent));
  if (!reply) co_return std::unexpected(reply.error());
  auto info = parse_info(reply->payload);
  if (!info) co_return std::unexpected(info.error());
  co_return InfoQueryReply{std::move(*info), reply->ping};
}

}  // namespace vornick
