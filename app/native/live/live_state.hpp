#pragma once
// The live-data state: one per process, shared by the live commands, the
// server details and direct find commands, the thread "game-watch" and
// `close_game`. It owns the one query pool of the application, the record of
// when each server was last asked, the manual refreshes under way, the
// details cache, the servers found by address, and the pacing gate that
// keeps query starts at least 200 ms apart across the whole application.
//
// Time and the network are injected (`LiveClock`, `PoolFactory`) so that the
// pacing can be tested without waiting and without sending anything.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "live/server_details.hpp"
#include "live/server_info.hpp"
#include "vornick/pool.hpp"

namespace tarnwick::live {

using Instant = std::chrono::steady_clock::time_point;
using Address = vornick::Endpoint;

inline constexpr std::string_view kPausedText = "paused (DayZ running or window minimised)";
inline constexpr std::string_view kNotPublicText = "not a public server address";

inline constexpr std::chrono::milliseconds kGateSpacing{200};
inline constexpr std::chrono::milliseconds kPriorityRecheck{25};
// How often a caller looks whether the previous query has left. Shorter than
// the spacing, so the next start still comes exactly 200 ms after that send.
inline constexpr std::chrono::milliseconds kUnsentRecheck{25};
inline constexpr std::size_t kMaxJobsPerCall = 60;
inline constexpr std::size_t kLastQueriedPruneAbove = 20'000;
inline constexpr std::chrono::seconds kLastQueriedMaxAge{30};

// The monotonic clock of the service and its sleep.
class LiveClock {
 public:
  virtual ~LiveClock() = default;
  virtual Instant now() const = 0;
  // Completes at `when` (at once when it has passed). Abandoning the wait is
  // safe: it then ends with asio's operation_aborted.
  virtual asio::awaitable<void> sleep_until(Instant when) = 0;
};

// The steady clock and Asio timers.
std::shared_ptr<LiveClock> steady_live_clock();

// The two questions the service asks of servers. `sent` is told once, when
// the question has really left (vornick::SentNotice).
class LivePool {
 public:
  virtual ~LivePool() = default;
  virtual asio::awaitable<std::expected<vornick::InfoQueryReply, vornick::QueryError>> info(
      Address address, vornick::SentNotice sent) = 0;
  // The raw Rules payload, for parse_rules.
  virtual asio::awaitable<std::expected<vornick::QueryReply, vornick::QueryError>> rules(
      Address address, vornick::SentNotice sent) = 0;
};

// Creates the pool on the executor of its first user.
using PoolFactory = std::function<std::expected<std::shared_ptr<LivePool>, vornick::QueryError>(
    asio::any_io_executor executor, const vornick::QueryPoolConfig& config)>;

// A vornick::QueryPool with one UDP socket.
PoolFactory udp_pool_factory();

// One server to ask: the key exactly as the caller wrote it, and its address.
struct LiveJob {
  std::string key;
  Address address;
  bool operator==(const LiveJob&) const = default;
};

// One manual refresh under way: every caller that joins before its worker
// ends receives the worker's one outcome.
class Flight {
 public:
  using Outcome = std::expected<ServerInfo, std::string>;
  class Receiver;

  // Call under the live state's lock, like the worker's removal of the
  // flight, so that no receiver can miss the outcome.
  std::shared_ptr<Receiver> subscribe(const asio::any_io_executor& executor);
  // Sends to every receiver (none: dropped) and closes.
  void finish(Outcome outcome);
  // Closes without an outcome: receivers fail with "channel closed".
  void close();

 private:
  std::mutex mutex_;
  bool closed_ = false;
  std::vector<std::shared_ptr<Receiver>> receivers_;
};

// Waits for the flight's outcome; the error text "channel closed" when the
// flight ended without one.
asio::awaitable<Flight::Outcome> receive(std::shared_ptr<Flight::Receiver> receiver);

struct DetailsEntry {
  Instant fetched_at;
  ServerDetails details;
};

// The fields behind the live state's one lock.
struct LiveMaps {
  std::unordered_map<Address, Instant> last_queried;
  std::unordered_map<Address, std::shared_ptr<Flight>> in_flight;
  std::unordered_map<Address, DetailsEntry> details;
  std::unordered_set<Address> direct;
  std::size_t priority_waiting = 0;
  std::optional<Instant> next_start;
  // A caller has passed the gate and its query has not left yet.
  bool start_unsent = false;
};

class LiveState;

// A caller's pass through the pacing gate, held until its query leaves. While
// one is held the gate lets nobody else through: a query that leaves late (a
// busy machine, its server's previous exchange still running) would
// otherwise go out right beside the next one.
class [[nodiscard]] GatePass {
 public:
  explicit GatePass(LiveState& state) : state_(&state) {}
  GatePass(GatePass&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
  GatePass& operator=(GatePass&&) = delete;
  GatePass(const GatePass&) = delete;
  ~GatePass();

  // The query left now: the next start comes 200 ms after this moment rather
  // than after the pass.
  void sent();
  // A notice for the query pool that calls sent().
  vornick::SentNotice notice() {
    return [this] { sent(); };
  }

 private:
  LiveState* state_;
};

class LiveState {
 public:
  explicit LiveState(std::shared_ptr<LiveClock> clock = steady_live_clock(),
                     PoolFactory make_pool = udp_pool_factory());
  static std::shared_ptr<LiveState> make(std::shared_ptr<LiveClock> clock = steady_live_clock(),
                                         PoolFactory make_pool = udp_pool_factory()) {
    return std::make_shared<LiveState>(std::move(clock), std::move(make_pool));
  }

  // Every query's time-out and resends; read when the pool is created.
  vornick::QueryPoolConfig pool_config{std::chrono::milliseconds(1500), 1};
  // Raised by every unpaused live_visible; an older round stops at its next look.
  std::atomic<std::uint64_t> generation{0};
  // Written by the game watcher and close_game; while either is set, live
  // querying pauses.
  std::atomic<bool> game_running{false};
  std::atomic<bool> window_minimised{false};

  // Exclusive access to the maps. Held only for map and counter operations,
  // never across a wait.
  class Locked {
   public:
    explicit Locked(LiveState& state) : lock_(state.mutex_), maps_(state.maps_) {}
    LiveMaps* operator->() { return &maps_; }
    LiveMaps& operator*() { return maps_; }

   private:
    std::unique_lock<std::mutex> lock_;
    LiveMaps& maps_;
  };
  Locked lock() { return Locked(*this); }

  bool is_paused() const { return game_running.load() || window_minimised.load(); }
  LiveClock& clock() { return *clock_; }

  // The jobs due among `keys`, in key order, at most 60: eligible keys whose
  // address was not taken earlier in the list and was last queried at least
  // `max_age` ago (or never). Marks nothing.
  std::vector<LiveJob> schedule_queries(std::span<const std::string> keys, std::chrono::nanoseconds max_age);
  // Records that a query of `address` starts now.
  void mark_queried(const Address& address);
  // An eligible key, or any parseable key of a server found by address.
  std::expected<LiveJob, std::string> resolve_server_key(std::string_view key);
  // Completes when the caller may start one query: 200 ms after the previous
  // gated query really left. Priority callers go first; abandoning the wait is
  // safe. The pass goes with the query to the pool (GatePass::notice), or is
  // dropped when the caller gives the query up.
  asio::awaitable<GatePass> pacing_gate(bool priority);
  // The shared pool, created on first use; a failed creation is not kept.
  asio::awaitable<std::expected<std::shared_ptr<LivePool>, vornick::QueryError>> get_query_pool();

 private:
  std::shared_ptr<LiveClock> clock_;
  PoolFactory make_pool_;
  std::mutex pool_mutex_;  // one creation at a time
  std::shared_ptr<LivePool> pool_;
  std::mutex mutex_;
  LiveMaps maps_;
};

// A server key's address: an IPv4 address in dotted decimal (no leading
// zeros) or an IPv6 address in brackets, a colon and a decimal port.
std::optional<Address> parse_server_address(std::string_view key);
// Four decimal numbers 0–255 joined by dots, none with a leading zero.
std::optional<asio::ip::address_v4> parse_ipv4(std::string_view text);
// Not a private, loopback, link-local, documentation, multicast or otherwise
// reserved address.
bool is_public_address(const asio::ip::address& address);
// Parses, has a port other than 0, and is public.
std::optional<Address> eligible_address(std::string_view key);

}  // namespace tarnwick::live
