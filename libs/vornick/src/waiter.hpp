#pragma once
// A one-shot completion shared by several parties (a datagram arriving, a
// timer, the caller's cancellation, a mutex handing over): whoever fires first
// completes the stored handler; later fires do nothing. The handler is
// posted to its own executor, never run inside the party that fired.
#include <atomic>
#include <memory>
#include <system_error>
#include <utility>

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/error.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>

namespace vornick::detail {

class Waiter {
 public:
  virtual ~Waiter() = default;
  // True for the one call that completed the handler.
  bool fire(std::error_code ec) {
    if (done_.exchange(true, std::memory_order_acq_rel)) return false;
    complete(ec);
    return true;
  }
  bool done() const { return done_.load(std::memory_order_acquire); }

 protected:
  virtual void complete(std::error_code ec) = 0;

 private:
  std::atomic<bool> done_{false};
};

template <typename Handler>
class WaiterFor final : public Waiter {
 public:
  explicit WaiterFor(Handler&& handler)
      : handler_(std::move(handler)),
        // Keeps the handler's io_context from running out of work while the
        // handler sits in one of our queues instead of Asio's.
        work_(asio::prefer(asio::get_associated_executor(handler_), asio::execution::outstanding_work.tracked)) {}

 private:
  void complete(std::error_code ec) override {
    auto work = std::move(work_);
    asio::post(work, [handler = std::move(handler_), ec]() mutable { std::move(handler)(ec); });
  }

  Handler handler_;
  decltype(asio::prefer(std::declval<asio::associated_executor_t<Handler>>(),
                        asio::execution::outstanding_work.tracked)) work_;
};

// Makes a Waiter from `handler` and, when the handler carries a cancellation
// slot, lets a cancellation fire it with operation_aborted after `on_cancel`
// has run (which removes it from whatever queue holds it).
template <typename Handler, typename OnCancel>
std::shared_ptr<Waiter> make_waiter(Handler&& handler, OnCancel on_cancel) {
  auto slot = asio::get_associated_cancellation_slot(handler);
  auto waiter = std::make_shared<WaiterFor<std::decay_t<Handler>>>(std::forward<Handler>(handler));
  if (slot.is_connected()) {
    slot.assign([weak = std::weak_ptr<Waiter>(waiter), on_cancel](asio::cancellation_type) mutable {
      if (auto w = weak.lock()) {
        on_cancel(w);
        w->fire(asio::error::operation_aborted);
      }
    });
  }
  return waiter;
}

}  // namespace vornick::detail
