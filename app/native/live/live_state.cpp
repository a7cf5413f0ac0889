#include "live/live_state.hpp"

#include <algorithm>

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace tarnwick::live {
namespace {

constexpr std::string_view kChannelClosed = "channel closed";

class SteadyClock final : public LiveClock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
  asio::awaitable<void> sleep_until(Instant when) override {
    asio::steady_timer timer(co_await asio::this_coro::executor, when);
    co_await timer.async_wait(asio::use_awaitable);
  }
};

class UdpPool final : public LivePool {
 public:
  explicit UdpPool(vornick::QueryPool pool) : pool_(std::move(pool)) {}
  asio::awaitable<std::expected<vornick::InfoQueryReply, vornick::QueryError>> info(
      Address address, vornick::SentNotice sent) override {
    co_return co_await pool_.info(address, std::move(sent));
  }
  asio::awaitable<std::expected<vornick::QueryReply, vornick::QueryError>> rules(Address address,
                                                                                  vornick::SentNotice sent) override {
    co_return co_await pool_.query(address, vornick::QueryKind::Rules, std::move(sent));
  }

 private:
  vornick::QueryPool pool_;
};

// Held by a priority caller from its entry into the gate until it passes or
// is abandoned.
class PriorityTicket {
 public:
  explicit PriorityTicket(LiveState& state) : state_(state) { ++state_.lock()->priority_waiting; }
  ~PriorityTicket() {
    auto maps = state_.lock();
    if (maps->priority_waiting > 0) --maps->priority_waiting;
  }
  PriorityTicket(const PriorityTicket&) = delete;
  PriorityTicket& operator=(const PriorityTicket&) = delete;

 private:
  LiveState& state_;
};

// A decimal number of 1 to `max_digits` digits, nothing else.
std::optional<std::uint32_t> read_decimal(std::string_view text, std::size_t max_digits) {
  if (text.empty() || text.size() > max_digits) return std::nullopt;
  std::uint32_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return n;
}

// Digits only, leading zeros allowed, at most 65535.
std::optional<std::uint16_t> read_port(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  const auto first = text.find_first_not_of('0');
  if (first == std::string_view::npos) return 0;
  auto n = read_decimal(text.substr(first), 5);
  if (!n || *n > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(*n);
}

bool in_v4(std::uint32_t a, std::uint32_t net, int bits) {
  const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
  return (a & mask) == (net & mask);
}

constexpr std::uint32_t v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return (std::uint32_t{a} << 24) | (std::uint32_t{b} << 16) | (std::uint32_t{c} << 8) | d;
}

bool is_public_v4(const asio::ip::address_v4& address) {
  struct Range {
    std::uint32_t net;
    int bits;
  };
  static constexpr Range kRefused[] = {
      {v4(0, 0, 0, 0), 8},      {v4(10, 0, 0, 0), 8},    {v4(100, 64, 0, 0), 10}, {v4(127, 0, 0, 0), 8},
      {v4(169, 254, 0, 0), 16}, {v4(172, 16, 0, 0), 12}, {v4(192, 0, 0, 0), 24},  {v4(192, 0, 2, 0), 24},
      {v4(192, 168, 0, 0), 16}, {v4(198, 18, 0, 0), 15}, {v4(198, 51, 100, 0), 24}, {v4(203, 0, 113, 0), 24},
      {v4(224, 0, 0, 0), 4},    {v4(240, 0, 0, 0), 4},
  };
  const std::uint32_t a = address.to_uint();
  return std::none_of(std::begin(kRefused), std::end(kRefused),
                      [a](const Range& r) { return in_v4(a, r.net, r.bits); });
}

}  // namespace

std::shared_ptr<LiveClock> steady_live_clock() { return std::make_shared<SteadyClock>(); }

PoolFactory udp_pool_factory() {
  return [](asio::any_io_executor executor,
            const vornick::QueryPoolConfig& config) -> std::expected<std::shared_ptr<LivePool>, vornick::QueryError> {
    auto pool = vornick::QueryPool::create(std::move(executor), 1, config);
    if (!pool) return std::unexpected(pool.error());
    return std::make_shared<UdpPool>(std::move(*pool));
  };
}

// ---- flights ----

class Flight::Receiver {
 public:
  explicit Receiver(const asio::any_io_executor& executor) : channel(executor, 1) {}
  asio::experimental::concurrent_channel<void(std::error_code, Outcome)> channel;
};

std::shared_ptr<Flight::Receiver> Flight::subscribe(const asio::any_io_executor& executor) {
  auto receiver = std::make_shared<Receiver>(executor);
  std::lock_guard lock(mutex_);
  if (closed_) receiver->channel.close();
  else receivers_.push_back(receiver);
  return receiver;
}

void Flight::finish(Outcome outcome) {
  std::vector<std::shared_ptr<Receiver>> receivers;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    receivers.swap(receivers_);
  }
  // Each channel holds one value; it is not closed after it, because closing
  // would drop the value not yet taken.
  for (auto& r : receivers) r->channel.try_send(std::error_code{}, outcome);
}

void Flight::close() {
  std::vector<std::shared_ptr<Receiver>> receivers;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    receivers.swap(receivers_);
  }
  for (auto& r : receivers) r->channel.close();
}

asio::awaitable<Flight::Outcome> receive(std::shared_ptr<Flight::Receiver> receiver) {
  auto [ec, outcome] = co_await receiver->channel.async_receive(asio::experimental::as_tuple(asio::use_awaitable));
  if (ec) co_return std::unexpected(std::string(kChannelClosed));
  co_return std::move(outcome);
}

// ---- addresses ----

std::optional<asio::ip::address_v4> parse_ipv4(std::string_view text) {
  asio::ip::address_v4::bytes_type bytes{};
  for (std::size_t part = 0; part < 4; ++part) {
    const auto dot = text.find('.');
    if ((part < 3) == (dot == std::string_view::npos)) return std::nullopt;  // exactly three dots
    const auto piece = text.substr(0, dot);
    if (piece.size() > 1 && piece.front() == '0') return std::nullopt;
    auto n = read_decimal(piece, 3);
    if (!n || *n > 255) return std::nullopt;
    bytes[part] = static_cast<unsigned char>(*n);
    if (dot != std::string_view::npos) text.remove_prefix(dot + 1);
  }
  return asio::ip::address_v4(bytes);
}

std::optional<Address> parse_server_address(std::string_view key) {
  const auto colon = key.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto port = read_port(key.substr(colon + 1));
  if (!port) return std::nullopt;
  const auto host = key.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    const auto inner = host.substr(1, host.size() - 2);
    // Only the plain textual forms; no zone suffix.
    if (inner.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) return std::nullopt;
    std::error_code ec;
    auto v6 = asio::ip::make_address_v6(std::string(inner), ec);
    if (ec) return std::nullopt;
    return Address(v6, *port);
  }
  auto v4addr = parse_ipv4(host);
  if (!v4addr) return std::nullopt;
  return Address(*v4addr, *port);
}

bool is_public_address(const asio::ip::address& address) {
  if (address.is_v4()) return is_public_v4(address.to_v4());
  const auto v6 = address.to_v6();
  if (v6.is_v4_mapped()) return is_public_v4(asio::ip::make_address_v4(asio::ip::v4_mapped, v6));
  const auto b = v6.to_bytes();
  if (v6.is_unspecified() || v6.is_loopback()) return false;
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return false;  // fe80::/10
  if ((b[0] & 0xFE) == 0xFC) return false;                   // fc00::/7
  if (b[0] == 0xFF) return false;                            // ff00::/8
  return true;
}

std::optional<Address> eligible_address(std::string_view key) {
  auto address = parse_server_address(key);
  if (!address || address->port() == 0 || !is_public_address(address->address())) return std::nullopt;
  return address;
}

// ---- the state ----

LiveState::LiveState(std::shared_ptr<LiveClock> clock, PoolFactory make_pool)
    : clock_(std::move(clock)), make_pool_(std::move(make_pool)) {}

std::vector<LiveJob> LiveState::schedule_queries(std::span<const std::string> keys,
                                                 std::chrono::nanoseconds max_age) {
  const Instant now = clock_->now();
  std::vector<LiveJob> jobs;
  std::unordered_set<Address> taken;
  auto maps = lock();
  for (const auto& key : keys) {
    auto address = eligible_address(key);
    if (!address || !taken.insert(*address).second) continue;
    if (auto it = maps->last_queried.find(*address); it != maps->last_queried.end()) {
      const auto age = it->second > now ? std::chrono::nanoseconds(0) : now - it->second;
      if (age < max_age) continue;
    }
    jobs.push_back({key, *address});
    if (jobs.size() == kMaxJobsPerCall) break;
  }
  return jobs;
}

void LiveState::mark_queried(const Address& address) {
  auto maps = lock();
  const Instant now = clock_->now();
  if (maps->last_queried.size() > kLastQueriedPruneAbove) {
    std::erase_if(maps->last_queried, [now](const auto& entry) {
      if (entry.second > now) return false;
      return std::chrono::duration_cast<std::chrono::seconds>(now - entry.second) >= kLastQueriedMaxAge;
    });
  }
  maps->last_queried.insert_or_assign(address, now);
}

std::expected<LiveJob, std::string> LiveState::resolve_server_key(std::string_view key) {
  if (auto address = parse_server_address(key)) {
    if (lock()->direct.contains(*address)) return LiveJob{std::string(key), *address};
  }
  if (auto address = eligible_address(key)) return LiveJob{std::string(key), *address};
  return std::unexpected(std::string(kNotPublicText));
}

asio::awaitable<GatePass> LiveState::pacing_gate(bool priority) {
  std::optional<PriorityTicket> ticket;
  if (priority) ticket.emplace(*this);
  for (;;) {
    Instant wake;
    {
      auto maps = lock();
      const Instant now = clock_->now();
      if (maps->next_start && now < *maps->next_start) {
        wake = *maps->next_start;
      } else if (maps->start_unsent) {
        wake = now + kUnsentRecheck;
      } else if (!priority && maps->priority_waiting > 0) {
        wake = now + kPriorityRecheck;
      } else {
        maps->next_start = now + kGateSpacing;
        maps->start_unsent = true;
        break;
      }
    }
    co_await clock_->sleep_until(wake);
  }
  co_return GatePass(*this);
}

void GatePass::sent() {
  if (!state_) return;
  auto maps = state_->lock();
  const Instant next = state_->clock().now() + kGateSpacing;
  if (!maps->next_start || *maps->next_start < next) maps->next_start = next;
  maps->start_unsent = false;
  state_ = nullptr;
}

GatePass::~GatePass() {
  if (state_) state_->lock()->start_unsent = false;
}

asio::awaitable<std::expected<std::shared_ptr<LivePool>, vornick::QueryError>> LiveState::get_query_pool() {
  auto executor = co_await asio::this_coro::executor;
  // Creating the pool does not wait, so a plain lock is a once-cell here.
  std::lock_guard creating(pool_mutex_);
  if (pool_) co_return pool_;
  auto made = make_pool_(executor, pool_config);
  if (!made) co_return std::unexpected(made.error());
  pool_ = *made;
  co_return pool_;
}

}  // namespace tarnwick::live
