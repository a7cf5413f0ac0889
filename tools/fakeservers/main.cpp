// tarnwick-fake-servers: serves the fake game servers of a scenario file until
// it gets SIGINT or SIGTERM. See README.md for the scenario format.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fake_servers.hpp"
#include "platform/fs.hpp"

namespace {

constexpr std::string_view kUsage =
    "usage: tarnwick-fake-servers SCENARIO.json [--ready-file PATH] [--log PATH] [--threads N]\n";

std::string hex(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) out += fmt::format("{:02x}", c);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string scenario_path, ready_path, log_path;
  unsigned threads = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
      return argv[++i];
    };
    try {
      if (arg == "--ready-file") ready_path = value();
      else if (arg == "--log") log_path = value();
      else if (arg == "--threads") threads = std::max(1, std::stoi(value()));
      else if (scenario_path.empty() && !arg.starts_with("--")) scenario_path = arg;
      else throw std::invalid_argument("unknown argument " + arg);
    } catch (const std::exception& e) {
      std::cerr << "tarnwick-fake-servers: " << e.what() << "\n" << kUsage;
      return 2;
    }
  }
  if (scenario_path.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  const auto text = platform::read_file(scenario_path);
  if (!text) {
    std::cerr << "tarnwick-fake-servers: cannot read " << scenario_path << "\n";
    return 1;
  }
  auto scenario = tarnwick::fake::parse_scenario(*text);
  if (!scenario) {
    std::cerr << "tarnwick-fake-servers: " << scenario.error() << "\n";
    return 1;
  }

  asio::io_context io;
  tarnwick::fake::FakeServers servers(io, std::move(*scenario));
  std::ofstream log_file;
  if (!log_path.empty()) {
    log_file.open(log_path, std::ios::out | std::ios::trunc);
    if (!log_file) {
      std::cerr << "tarnwick-fake-servers: cannot write " << log_path << "\n";
      return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    servers.set_arrival_sink([&log_file, start](const tarnwick::fake::Arrival& a) {
      const auto us = std::chrono::duration_cast<std::chrono::microseconds>(a.at - start).count();
      log_file << fmt::format("{} {} {}:{} {}\n", us, a.server, a.from.address().to_string(), a.from.port(), hex(a.bytes));
      log_file.flush();
    });
  }
  servers.keep_arrivals(false);
  if (auto started = servers.start(); !started) {
    std::cerr << "tarnwick-fake-servers: " << started.error() << "\n";
    return 1;
  }

  nlohmann::json ready = {{"servers", nlohmann::json::array()}};
  for (std::size_t i = 0; i < servers.size(); ++i) {
    const auto ep = servers.endpoint(i);
    std::cout << "server " << servers.name(i) << " " << ep.address().to_string() << ":" << ep.port() << "\n";
    ready["servers"].push_back({{"name", servers.name(i)}, {"address", ep.address().to_string()}, {"port", ep.port()}});
  }
  if (!ready_path.empty()) {
    if (auto written = platform::write_file_atomic(ready_path, ready.dump(), platform::Durability::kRenameOnly); !written) {
      std::cerr << "tarnwick-fake-servers: " << written.error() << "\n";
      return 1;
    }
  }
  std::cout << "ready" << std::endl;

  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](std::error_code, int) {
    servers.stop();
    io.stop();
  });
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < threads; ++t) workers.emplace_back([&io] { io.run(); });
  io.run();
  for (auto& w : workers) w.join();
  return 0;
}
