#pragma once
// A fake clock and a fake query pool for the live service, driven on one
// thread: `run` polls the io_context and, whenever nothing is ready, moves
// the clock to the next sleeper's time. Nothing is sent anywhere and nothing
// waits for real.
#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "fake_servers.hpp"
#include "live/live_queries.hpp"
#include "live/live_state.hpp"

namespace tarnwick::live::testing {

using namespace std::chrono_literals;

class FakeClock final : public LiveClock {
 public:
  Instant now() const override { return now_; }

  asio::awaitable<void> sleep_until(Instant when) override {
    if (when <= now_) co_return;
    auto sleeper = std::make_shared<Sleeper>(when, co_await asio::this_coro::executor);
    sleepers_.push_back(sleeper);
    co_await sleeper->timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    if (!sleeper->woken) {  // abandoned by the caller
      std::erase(sleepers_, sleeper);
      throw std::system_error(asio::error::operation_aborted);
    }
  }

  // Moves to the earliest sleeper's time (not beyond `limit`) and wakes every
  // sleeper due then, in the order they went to sleep. False when none is due.
  bool advance_to_next(Instant limit = Instant::max()) {
    if (sleepers_.empty()) return false;
    auto earliest = std::min_element(sleepers_.begin(), sleepers_.end(),
                                     [](const auto& a, const auto& b) { return a->when < b->when; });
    if ((*earliest)->when > limit) return false;
    now_ = std::max(now_, (*earliest)->when);
    wake_due();
    return true;
  }

  // Moves the clock by `d`, waking what falls due.
  void advance(std::chrono::nanoseconds d) {
    now_ += d;
    wake_due();
  }

  std::size_t sleepers() const { return sleepers_.size(); }
  Instant start() const { return kStart; }

 private:
  struct Sleeper {
    Sleeper(Instant w, asio::any_io_executor ex) : when(w), timer(ex, asio::steady_timer::time_point::max()) {}
    Instant when;
    asio::steady_timer timer;
    bool woken = false;
  };

  void wake_due() {
    std::vector<std::shared_ptr<Sleeper>> due;
    std::erase_if(sleepers_, [&](const auto& s) {
      if (s->when > now_) return false;
      due.push_back(s);
      return true;
    });
    for (auto& s : due) {
      s->woken = true;
      s->timer.cancel();
    }
  }

  // Far from the epoch, so that "30 s ago" never falls before it.
  static constexpr Instant kStart = Instant(std::chrono::hours(1000));
  Instant now_ = kStart;
  std::vector<std::shared_ptr<Sleeper>> sleepers_;
};

// Answers Info and Rules from tables; a server not in the table times out.
// A query leaves after the next of `send_delays` (none left: at once), as on
// a busy machine; `starts` are the moments queries left. Each answer arrives
// `delay` after its query left, in fake time.
class FakePool final : public LivePool {
 public:
  struct Start {
    Instant at;
    Address address;
    vornick::QueryKind kind;
  };

  FakePool(FakeClock& clock) : clock_(clock) {}

  asio::awaitable<std::expected<vornick::InfoQueryReply, vornick::QueryError>> info(
      Address address, vornick::SentNotice sent) override {
    co_await leave(address, vornick::QueryKind::Info, std::move(sent));
    co_await clock_.sleep_until(clock_.now() + delay);
    auto it = infos.find(address);
    if (it == infos.end()) co_return std::unexpected(vornick::QueryError::timed_out());
    co_return vornick::InfoQueryReply{it->second, ping};
  }

  asio::awaitable<std::expected<vornick::QueryReply, vornick::QueryError>> rules(Address address,
                                                                                  vornick::SentNotice sent) override {
    co_await leave(address, vornick::QueryKind::Rules, std::move(sent));
    co_await clock_.sleep_until(clock_.now() + delay);
    auto it = rules_payloads.find(address);
    if (it == rules_payloads.end()) co_return std::unexpected(vornick::QueryError::timed_out());
    co_return vornick::QueryReply{it->second, ping};
  }

  std::vector<Instant> start_times() const {
    std::vector<Instant> out;
    for (const auto& s : starts) out.push_back(s.at);
    return out;
  }
  std::vector<Address> started_addresses() const {
    std::vector<Address> out;
    for (const auto& s : starts) out.push_back(s.address);
    return out;
  }

  std::map<Address, vornick::InfoReply> infos;
  std::map<Address, std::string> rules_payloads;
  std::chrono::nanoseconds delay = 40ms;
  std::chrono::nanoseconds ping = 42ms;
  std::deque<std::chrono::nanoseconds> send_delays;
  std::vector<Start> starts;

 private:
  asio::awaitable<void> leave(Address address, vornick::QueryKind kind, vornick::SentNotice sent) {
    if (!send_delays.empty()) {
      const auto late = send_delays.front();
      send_delays.pop_front();
      co_await clock_.sleep_until(clock_.now() + late);
    }
    starts.push_back({clock_.now(), address, kind});
    if (sent) sent();
  }

  FakeClock& clock_;
};

inline Address addr(const std::string& key) { return *parse_server_address(key); }

// A live service on a fake clock and a fake pool; tasks run on `io` only
// while the test calls `run`.
struct FakeLive {
  FakeLive() {
    state = LiveState::make(clock, [this](asio::any_io_executor, const vornick::QueryPoolConfig&)
                                       -> std::expected<std::shared_ptr<LivePool>, vornick::QueryError> {
      ++pools_made;
      if (pool_error) return std::unexpected(*pool_error);
      return pool;
    });
  }
  ~FakeLive() { run(); }

  LiveContext context() {
    return LiveContext{state, io.get_executor(), [this](const ServerInfo& info) { emitted.push_back(info); }};
  }

  // Runs every task until nothing is left to do, or until the fake clock
  // would pass `limit`.
  void run(Instant limit = Instant::max()) {
    for (;;) {
      io.restart();
      io.poll();
      if (!clock->advance_to_next(limit)) break;
    }
    io.restart();
    io.poll();
  }
  void run_for(std::chrono::nanoseconds d) {
    const Instant limit = clock->now() + d;
    run(limit);
    if (clock->now() < limit) clock->advance(limit - clock->now());
    io.restart();
    io.poll();
  }

  // Starts `work` as a task; its result lands in the optional once it ends.
  template <typename T>
  std::shared_ptr<std::optional<T>> spawn(asio::awaitable<T> work) {
    auto out = std::make_shared<std::optional<T>>();
    asio::co_spawn(io, std::move(work), [out](std::exception_ptr failed, T value) {
      if (!failed) *out = std::move(value);
    });
    return out;
  }

  // A server the fake pool answers for.
  void serve(const std::string& key, const std::string& name = "srv") {
    pool->infos[addr(key)] = tarnwick::fake::default_info(name);
  }

  asio::io_context io;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<FakePool> pool = std::make_shared<FakePool>(*clock);
  std::optional<vornick::QueryError> pool_error;
  int pools_made = 0;
  std::shared_ptr<LiveState> state;
  std::vector<ServerInfo> emitted;
};

// `n` distinct public-looking keys (never sent anywhere: the pool is fake).
inline std::vector<std::string> public_keys(std::size_t n, std::uint16_t port = 27016) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < n; ++i)
    keys.push_back("45.13." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1) + ":" + std::to_string(port));
  return keys;
}

}  // namespace tarnwick::live::testing
