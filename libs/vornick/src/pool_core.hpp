#pragma once
// The insides of a QueryPool, shared by the pool's handles, its running
// exchanges and (for the routing table) its receive tasks.
#include <array>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include "async_mutex.hpp"
#include "reply_channel.hpp"
#include "vornick/pool.hpp"

namespace vornick::detail {

// IPv4 address and port in one number: the pool's map key.
inline std::uint64_t endpoint_key(const Endpoint& address) {
  return (static_cast<std::uint64_t>(address.address().to_v4().to_uint()) << 16) | address.port();
}

// What the receive tasks share with the pool: where each datagram goes.
struct PoolShared {
  std::mutex pending_mutex;
  std::unordered_map<std::uint64_t, std::shared_ptr<ReplyChannel>> pending_replies;

  void register_channel(std::uint64_t key, std::shared_ptr<ReplyChannel> channel);
  void remove_pending(std::uint64_t key);
  std::shared_ptr<ReplyChannel> route(std::uint64_t key);
};

struct PoolSocket {
  PoolSocket(asio::any_io_executor executor, std::shared_ptr<PoolShared> shared_)
      : strand(asio::make_strand(executor)), socket(strand), pause(strand), shared(std::move(shared_)) {}

  asio::strand<asio::any_io_executor> strand;
  asio::ip::udp::socket socket;
  asio::steady_timer pause;
  std::shared_ptr<PoolShared> shared;
  std::array<char, 65536> buffer{};
};

struct PoolCore {
  ~PoolCore();

  QueryPoolConfig config;
  std::shared_ptr<PoolShared> shared = std::make_shared<PoolShared>();
  std::vector<std::shared_ptr<PoolSocket>> sockets;

  std::mutex locks_mutex;
  std::unordered_map<std::uint64_t, std::shared_ptr<AsyncMutex>> locks;

  ChallengeCache challenges;

  std::shared_ptr<AsyncMutex> take_address_lock(std::uint64_t key);
  // Drops the caller's share and the table's entry when nobody else holds one.
  void release_address_lock(std::uint64_t key, std::shared_ptr<AsyncMutex>& share);
};

// Starts the receive task of one socket.
void start_receive_loop(const std::shared_ptr<PoolSocket>& socket);

}  // namespace vornick::detail
