#pragma once
// Fake DayZ game servers on UDP: each server of a scenario gets its own
// socket and answers A2S requests the way its settings say (challenges, silence,
// delays, dropped requests, wrong or garbage replies, replies from another
// port, split replies in any order). Every datagram received is logged.
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include "scenario.hpp"

namespace tarnwick::fake {

struct Arrival {
  std::chrono::steady_clock::time_point at;
  std::string server;
  asio::ip::udp::endpoint from;
  std::string bytes;
};

class FakeServers {
 public:
  FakeServers(asio::io_context& io, Scenario scenario);
  ~FakeServers();
  FakeServers(const FakeServers&) = delete;
  FakeServers& operator=(const FakeServers&) = delete;

  // Binds every server's socket and starts answering.
  std::expected<void, std::string> start();
  // Closes every socket; safe from any thread.
  void stop();

  std::size_t size() const { return servers_.size(); }
  const std::string& name(std::size_t index) const;
  asio::ip::udp::endpoint endpoint(std::size_t index) const;
  asio::ip::udp::endpoint endpoint(const std::string& name) const;

  // Changes a running server's settings; thread-safe.
  void update(const std::string& name, const std::function<void(ServerSpec&)>& change);

  // Arrivals are kept in memory unless a sink takes them (the program writes
  // them to a file) or logging is off (benchmarks).
  void set_arrival_sink(std::function<void(const Arrival&)> sink);
  void keep_arrivals(bool keep);
  std::vector<Arrival> arrivals(const std::string& server = {}) const;
  void clear_arrivals();

 private:
  struct Server;
  void receive(const std::shared_ptr<Server>& server);
  void answer(const std::shared_ptr<Server>& server, const asio::ip::udp::endpoint& from, std::string_view request);
  void log(const Server& server, const asio::ip::udp::endpoint& from, std::string_view bytes);
  std::shared_ptr<Server> find(const std::string& name) const;

  asio::io_context& io_;
  std::vector<std::shared_ptr<Server>> servers_;
  mutable std::mutex log_mutex_;
  bool keep_ = true;
  std::function<void(const Arrival&)> sink_;
  std::vector<Arrival> arrivals_;
};

}  // namespace tarnwick::fake
