#include "shell/runtime.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <asio/post.hpp>

#include "platform/thread_name.hpp"

namespace tarnwick {

struct BlockingPool::Shared {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> queue;
  std::size_t max_threads;
  std::chrono::milliseconds keep_alive;
  std::size_t threads = 0;
  std::size_t idle = 0;
  bool stopping = false;
};

namespace {

void blocking_thread(std::shared_ptr<BlockingPool::Shared> s) {
  platform::set_current_thread_name("tarnwick-block");
  std::unique_lock lock(s->mutex);
  for (;;) {
    ++s->idle;
    bool got = s->wake.wait_for(lock, s->keep_alive, [&] { return !s->queue.empty() || s->stopping; });
    --s->idle;
    if (!got || s->queue.empty()) break;  // idle too long, or stopping with nothing left
    auto work = std::move(s->queue.front());
    s->queue.pop_front();
    lock.unlock();
    work();
    work = nullptr;
    lock.lock();
  }
  --s->threads;
  s->wake.notify_all();
}

}  // namespace

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::milliseconds keep_alive)
    : shared_(std::make_shared<Shared>()) {
  shared_->max_threads = max_threads;
  shared_->keep_alive = keep_alive;
}

BlockingPool::~BlockingPool() {
  std::unique_lock lock(shared_->mutex);
  shared_->stopping = true;
  shared_->wake.notify_all();
  shared_->wake.wait(lock, [&] { return shared_->threads == 0; });
}

void BlockingPool::submit(std::function<void()> work) {
  std::lock_guard lock(shared_->mutex);
  shared_->queue.push_back(std::move(work));
  if (shared_->idle >= shared_->queue.size()) {
    shared_->wake.notify_one();
    return;
  }
  if (shared_->threads < shared_->max_threads) {
    ++shared_->threads;
    std::thread(blocking_thread, shared_).detach();
  }
}

std::size_t BlockingPool::threads() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->threads;
}

Runtime::Runtime(unsigned workers) : pool_(workers) {}

void Runtime::post(std::function<void()> work) { asio::post(pool_, std::move(work)); }

}  // namespace tarnwick
