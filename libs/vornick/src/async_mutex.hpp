#pragma once
// A fair asynchronous mutex: waiters get it in the order they began to wait,
// a waiter that is cancelled leaves the queue, and waiting suspends the
// coroutine, never a thread.
#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>

#include "waiter.hpp"

namespace vornick::detail {

class AsyncMutex : public std::enable_shared_from_this<AsyncMutex> {
 public:
  bool try_lock() {
    std::lock_guard lock(mutex_);
    if (locked_) return false;
    locked_ = true;
    return true;
  }

  // Completes with no error once the caller holds the mutex, or with
  // operation_aborted (not holding it) when cancelled while queued.
  template <typename Token>
  auto async_lock(Token&& token) {
    return asio::async_initiate<Token, void(std::error_code)>(
        [self = shared_from_this()](auto handler) {
          auto waiter = make_waiter(std::move(handler), [self](const std::shared_ptr<Waiter>& w) {
            std::lock_guard lock(self->mutex_);
            auto& q = self->waiters_;
            q.erase(std::remove(q.begin(), q.end(), w), q.end());
          });
          {
            std::lock_guard lock(self->mutex_);
            if (self->locked_) {
              self->waiters_.push_back(waiter);
              return;
            }
            self->locked_ = true;
          }
          waiter->fire({});
        },
        token);
  }

  // Hands the mutex to the longest waiter, or frees it.
  void unlock() {
    std::shared_ptr<Waiter> next;
    {
      std::lock_guard lock(mutex_);
      while (!waiters_.empty() && !next) {
        next = std::move(waiters_.front());
        waiters_.pop_front();
        if (next->done()) next.reset();  // cancelled, not yet removed
      }
      if (!next) locked_ = false;
    }
    if (next && !next->fire({})) unlock();  // lost a race with its cancellation
  }

 private:
  std::mutex mutex_;
  bool locked_ = false;
  std::deque<std::shared_ptr<Waiter>> waiters_;
};

}  // namespace vornick::detail
