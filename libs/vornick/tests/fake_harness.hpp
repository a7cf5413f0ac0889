#pragma once
// Fake game servers on loopback in this process, and a client io_context
// with one query pool that tests drive coroutine by coroutine.
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include "fake_servers.hpp"
#include "vornick/pool.hpp"

namespace vornick::test {

using namespace std::chrono_literals;
using tarnwick::fake::ServerSpec;

inline ServerSpec server(std::string name) {
  ServerSpec s;
  s.name = std::move(name);
  s.info = tarnwick::fake::default_info(s.name);
  return s;
}

class FakeServerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    pool_.reset();
    if (servers_) servers_->stop();
    server_work_.reset();
    if (server_thread_.joinable()) server_thread_.join();
    servers_.reset();
    io_.poll();
  }

  void start(std::vector<ServerSpec> specs, QueryPoolConfig config = {150ms, 1}, std::size_t sockets = 1) {
    tarnwick::fake::Scenario scenario{std::move(specs)};
    servers_ = std::make_unique<tarnwick::fake::FakeServers>(server_io_, std::move(scenario));
    auto started = servers_->start();
    ASSERT_TRUE(started) << started.error();
    server_work_.emplace(server_io_.get_executor());
    server_thread_ = std::thread([this] { server_io_.run(); });
    auto pool = QueryPool::create(io_.get_executor(), sockets, config);
    ASSERT_TRUE(pool) << pool.error().message();
    pool_ = std::move(*pool);
  }

  Endpoint at(const std::string& name) const { return servers_->endpoint(name); }
  std::vector<tarnwick::fake::Arrival> arrivals(const std::string& name) const { return servers_->arrivals(name); }
  std::vector<std::string> requests(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& a : arrivals(name)) out.push_back(a.bytes);
    return out;
  }

  // Runs the client io_context until `work` has finished.
  template <typename T>
  T run(asio::awaitable<T> work) {
    std::optional<T> result;
    asio::co_spawn(io_, std::move(work), [&](std::exception_ptr e, T value) {
      if (e) std::rethrow_exception(e);
      result = std::move(value);
    });
    while (!result) io_.run_one();
    return std::move(*result);
  }

  asio::io_context io_;
  std::optional<QueryPool> pool_;
  asio::io_context server_io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> server_work_;
  std::thread server_thread_;
  std::unique_ptr<tarnwick::fake::FakeServers> servers_;
};

}  // namespace vornick::test
