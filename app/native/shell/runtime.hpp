#pragma once
// The async runtime: a fixed set of workers for asynchronous tasks (Asio)
// and a separate blocking pool that grows on demand, for work that holds a
// thread (files, processes, HTTP, Steam jobs that may run for minutes).
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include <asio/any_io_executor.hpp>
#include <asio/thread_pool.hpp>

namespace tarnwick {

class BlockingPool {
 public:
  // Threads are started on demand up to `max_threads`; one idle for
  // `keep_alive` ends. Work beyond `max_threads` waits in a queue.
  explicit BlockingPool(std::size_t max_threads = 512,
                        std::chrono::milliseconds keep_alive = std::chrono::seconds(10));
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  void submit(std::function<void()> work);
  std::size_t threads() const;

 struct Shared;  // shared with the pool's threads, which may outlive the pool

 private:
  std::shared_ptr<Shared> shared_;
};

class Runtime {
 public:
  explicit Runtime(unsigned workers);
  asio::any_io_executor executor() { return pool_.get_executor(); }
  BlockingPool& blocking() { return blocking_; }
  // Runs `work` on a worker.
  void post(std::function<void()> work);

 private:
  asio::thread_pool pool_;
  BlockingPool blocking_;
};

}  // namespace tarnwick
