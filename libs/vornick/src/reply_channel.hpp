#pragma once
// The reply channel of one exchange: a bounded FIFO of datagrams that the
// pool's receive task fills without waiting and the exchange drains.
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <asio/error.hpp>
#include <asio/steady_timer.hpp>

#include "waiter.hpp"

namespace vornick::detail {

struct Datagram {
  std::string bytes;
  // When the pool took it off the socket, so that time spent queued behind
  // other work never counts toward a ping.
  std::chrono::steady_clock::time_point arrived;
};

class ReplyChannel : public std::enable_shared_from_this<ReplyChannel> {
 public:
  static constexpr std::size_t kCapacity = 64;

  // Queues the datagram; false (dropped) when the channel is full or closed.
  bool offer(Datagram&& datagram) {
    std::shared_ptr<Waiter> waiter;
    {
      std::lock_guard lock(mutex_);
      if (closed_ || queue_.size() >= kCapacity) return false;
      queue_.push_back(std::move(datagram));
      waiter = std::move(waiter_);
    }
    if (waiter) waiter->fire({});
    return true;
  }

  std::optional<Datagram> try_pop() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return std::nullopt;
    Datagram d = std::move(queue_.front());
    queue_.pop_front();
    return d;
  }

  bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_ && queue_.empty();
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

  void close() {
    std::shared_ptr<Waiter> waiter;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      waiter = std::move(waiter_);
    }
    if (waiter) waiter->fire({});
  }

  // Completes with no error once a datagram is queued or the channel closed,
  // with timed_out at `deadline` (on `timer`, which the caller owns and
  // touches only from its own coroutine), or with operation_aborted when the
  // caller's cancellation slot fires. The channel must be owned by a shared_ptr.
  template <typename Token>
  auto async_wait(asio::steady_timer& timer, std::chrono::steady_clock::time_point deadline, Token&& token) {
    return asio::async_initiate<Token, void(std::error_code)>(
        [self = shared_from_this(), &timer, deadline](auto handler) {
          auto waiter = make_waiter(std::move(handler), [weak = self->weak_from_this()](const std::shared_ptr<Waiter>& w) {
            if (auto channel = weak.lock()) {
              std::lock_guard lock(channel->mutex_);
              if (channel->waiter_ == w) channel->waiter_.reset();
            }
          });
          // Arm the timer before the waiter is published: once a datagram can
          // fire it, the caller may resume on another thread and touch the
          // timer itself.
          timer.expires_at(deadline);
          timer.async_wait([waiter](std::error_code ec) {
            if (ec != asio::error::operation_aborted) waiter->fire(asio::error::timed_out);
          });
          bool ready;
          {
            std::lock_guard lock(self->mutex_);
            ready = !self->queue_.empty() || self->closed_;
            if (!ready) self->waiter_ = waiter;
          }
          if (ready) waiter->fire({});
        },
        token);
  }

 private:
  mutable std::mutex mutex_;
  std::deque<Datagram> queue_;
  bool closed_ = false;
  std::shared_ptr<Waiter> waiter_;
};

}  // namespace vornick::detail
