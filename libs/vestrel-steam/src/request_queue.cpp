#include "request_queue.hpp"

namespace vestrel_steam {

bool RequestQueue::push(Incoming entry) {
  {
    std::lock_guard lock(mutex_);
    if (consumer_closed_) return false;
    entries_.push_back(std::move(entry));
  }
  cv_.notify_all();
  return true;
}

void RequestQueue::close_producer() {
  {
    std::lock_guard lock(mutex_);
    producer_closed_ = true;
  }
  cv_.notify_all();
}

void RequestQueue::close_consumer() {
  std::lock_guard lock(mutex_);
  consumer_closed_ = true;
  entries_.clear();
}

std::optional<Incoming> RequestQueue::pop_for(Clock::Duration d) {
  std::unique_lock lock(mutex_);
  auto ready = [this] { return !entries_.empty() || producer_closed_; };
  if (!ready() && (d == Clock::Duration::zero() || !clock_.wait_for(cv_, lock, d, ready)))
    return std::nullopt;
  if (entries_.empty()) return Incoming{EndOfInput{}};
  Incoming entry = std::move(entries_.front());
  entries_.pop_front();
  return entry;
}

}  // namespace vestrel_steam
