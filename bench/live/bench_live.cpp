// One round of the live service as the application runs it — its runtime,
// the shared UDP pool, the pacing gate — over every server of a fake-servers
// readiness file. Prints the smallest gap between two queries leaving (the
// pool's notice right after each request left the socket), how far past the
// 200 ms spacing they fall on average, the process CPU per query over the
// round, and for information the smallest gap between two passes through the
// gate (the instants the service records as each query's start).
//   bench-live READY.json
#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <numeric>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "shell/runtime.hpp"
#include "live/live_queries.hpp"
#include "platform/fs.hpp"

namespace {

using namespace std::chrono_literals;
using tarnwick::live::Address;
using tarnwick::live::Instant;
using tarnwick::live::LivePool;

// Asks the real pool and notes when each query left.
class TimedPool final : public LivePool {
 public:
  TimedPool(std::shared_ptr<LivePool> inner, std::mutex& mutex, std::vector<Instant>& sends)
      : inner_(std::move(inner)), mutex_(mutex), sends_(sends) {}
  asio::awaitable<std::expected<vornick::InfoQueryReply, vornick::QueryError>> info(
      Address address, vornick::SentNotice sent) override {
    co_return co_await inner_->info(address, [this, sent = std::move(sent)] {
      {
        std::lock_guard lock(mutex_);
        sends_.push_back(std::chrono::steady_clock::now());
      }
      if (sent) sent();
    });
  }
  asio::awaitable<std::expected<vornick::QueryReply, vornick::QueryError>> rules(Address address,
                                                                                  vornick::SentNotice sent) override {
    co_return co_await inner_->rules(address, std::move(sent));
  }

 private:
  std::shared_ptr<LivePool> inner_;
  std::mutex& mutex_;
  std::vector<Instant>& sends_;
};

std::vector<double> gaps_ms(std::vector<Instant> instants) {
  std::sort(instants.begin(), instants.end());
  std::vector<double> gaps;
  for (std::size_t i = 1; i < instants.size(); ++i)
    gaps.push_back(std::chrono::duration<double, std::milli>(instants[i] - instants[i - 1]).count());
  return gaps;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fmt::print(stderr, "usage: bench-live READY.json\n");
    return 2;
  }
  auto ready = platform::read_file(argv[1]);
  if (!ready) {
    fmt::print(stderr, "bench-live: cannot read {}\n", argv[1]);
    return 1;
  }
  std::vector<std::string> keys;
  const auto doc = nlohmann::json::parse(*ready);
  for (const auto& s : doc.at("servers"))
    keys.push_back(fmt::format("{}:{}", s["address"].get<std::string>(), s["port"].get<int>()));

  std::mutex mutex;
  std::condition_variable answered;
  std::vector<Instant> sends;
  std::size_t answers = 0, failed = 0;

  tarnwick::Runtime runtime(std::max(2u, std::thread::hardware_concurrency()));
  auto udp = tarnwick::live::udp_pool_factory();
  auto state = tarnwick::live::LiveState::make(
      tarnwick::live::steady_live_clock(),
      [&](asio::any_io_executor executor, const vornick::QueryPoolConfig& config)
          -> std::expected<std::shared_ptr<LivePool>, vornick::QueryError> {
        auto pool = udp(std::move(executor), config);
        if (!pool) return pool;
        return std::make_shared<TimedPool>(*pool, mutex, sends);
      });
  tarnwick::live::LiveContext live{state, runtime.executor(), [&](const tarnwick::live::ServerInfo& info) {
                                     std::lock_guard lock(mutex);
                                     ++answers;
                                     failed += !info.ok;
                                     answered.notify_all();
                                   }};

  const std::clock_t cpu0 = std::clock();
  tarnwick::live::live_visible(live, keys, false);
  const std::size_t expected = std::min(keys.size(), tarnwick::live::kMaxJobsPerCall);
  {
    std::unique_lock lock(mutex);
    if (!answered.wait_for(lock, 60s, [&] { return answers == expected; })) {
      fmt::print(stderr, "bench-live: {} of {} answers\n", answers, expected);
      return 1;
    }
  }
  const double cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;

  std::vector<Instant> marks;
  for (const auto& [address, at] : state->lock()->last_queried) marks.push_back(at);
  std::vector<Instant> left;
  {
    std::lock_guard lock(mutex);
    left = sends;
  }
  const auto gaps = gaps_ms(left);
  const auto gate_gaps = gaps_ms(marks);
  const double min_gap = gaps.empty() ? 0 : *std::min_element(gaps.begin(), gaps.end());
  const double overshoot =
      gaps.empty() ? 0 : std::accumulate(gaps.begin(), gaps.end(), 0.0) / static_cast<double>(gaps.size()) - 200.0;
  fmt::print("queries {}\n", left.size());
  if (failed) fmt::print("failed {}\n", failed);
  fmt::print("min_gap_ms {:.3f}\n", min_gap);
  fmt::print("mean_overshoot_ms {:.3f}\n", overshoot);
  fmt::print("cpu_ms_per_query {:.3f}\n", cpu_ms / static_cast<double>(expected));
  if (!gate_gaps.empty()) fmt::print("min_gate_gap_ms {:.3f}\n", *std::min_element(gate_gaps.begin(), gate_gaps.end()));
  std::fflush(stdout);
  // The runtime's threads may still hold the pool; the process ends here.
  std::_Exit(0);
}
