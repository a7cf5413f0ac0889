#include "fake_servers.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <fmt/format.h>

#include "server_clock.hpp"
#include "vornick/wire.hpp"

namespace tarnwick::fake {
namespace {

using asio::ip::udp;
constexpr std::string_view kInfoQuery("Source Engine Query\0", 20);
constexpr std::string_view kGarbage = "\x13\x37 not an A2S reply";

enum class Kind { Info, Player, Rules };

struct Request {
  Kind kind;
  std::optional<std::int32_t> challenge;  // nullopt: none (or FF FF FF FF)
};

std::optional<Request> parse_request(std::string_view d) {
  if (d.size() < 5 || vornick::read_i32_at(d, 0) != -1) return std::nullopt;
  const auto type = static_cast<std::uint8_t>(d[4]);
  if (type == 0x54) {
    if (d.substr(5, kInfoQuery.size()) != kInfoQuery) return std::nullopt;
    if (d.size() == 25) return Request{Kind::Info, std::nullopt};
    if (d.size() == 29) return Request{Kind::Info, vornick::read_i32_at(d, 25)};
    return std::nullopt;
  }
  if ((type == 0x55 || type == 0x56) && d.size() == 9) {
    const std::int32_t c = vornick::read_i32_at(d, 5);
    return Request{type == 0x55 ? Kind::Player : Kind::Rules, c == -1 ? std::nullopt : std::optional(c)};
  }
  return std::nullopt;
}

}  // namespace

struct FakeServers::Server {
  Server(asio::io_context& io, ServerSpec s, std::uint32_t seed) : spec(std::move(s)), socket(io), other(io), drift(seed) {}

  std::mutex mutex;  // guards the settings and the counters
  ServerSpec spec;
  udp::socket socket;
  udp::socket other;  // for replies from another port
  std::array<char, 65536> buffer{};
  udp::endpoint from;
  std::uint32_t requests = 0;
  std::int32_t split_id = 0;
  PlayerDrift drift;
  ServerClock clock;
};

FakeServers::FakeServers(asio::io_context& io, Scenario scenario) : io_(io) {
  // Each server's count wanders its own way, the same way on every run.
  std::uint32_t seed = 0;
  for (auto& spec : scenario.servers) servers_.push_back(std::make_shared<Server>(io, std::move(spec), ++seed));
}

FakeServers::~FakeServers() {
  for (auto& s : servers_) {
    std::error_code ec;
    s->socket.close(ec);
    s->other.close(ec);
  }
}

std::expected<void, std::string> FakeServers::start() {
  for (auto& s : servers_) {
    std::error_code ec;
    const auto address = asio::ip::make_address_v4(s->spec.address, ec);
    if (ec) return std::unexpected(fmt::format("{}: bad address \"{}\"", s->spec.name, s->spec.address));
    s->socket.open(udp::v4(), ec);
    if (!ec) s->socket.bind(udp::endpoint(address, s->spec.port), ec);
    const bool other_port = s->spec.reply == ReplyForm::OtherPort ||
                            std::find(s->spec.strays.begin(), s->spec.strays.end(), ReplyForm::OtherPort) != s->spec.strays.end();
    // Only servers that answer from another port need the second socket;
    // scenarios with thousands of servers stay within the descriptor limit.
    if (!ec && other_port) s->other.open(udp::v4(), ec);
    if (!ec && other_port) s->other.bind(udp::endpoint(address, 0), ec);
    if (ec) return std::unexpected(fmt::format("{}: cannot bind {}:{}: {}", s->spec.name, s->spec.address, s->spec.port, ec.message()));
  }
  for (auto& s : servers_) receive(s);
  return {};
}

void FakeServers::stop() {
  for (auto& s : servers_) {
    asio::post(io_, [s] {
      std::error_code ec;
      s->socket.close(ec);
      s->other.close(ec);
    });
  }
}

const std::string& FakeServers::name(std::size_t index) const { return servers_.at(index)->spec.name; }

udp::endpoint FakeServers::endpoint(std::size_t index) const {
  std::error_code ec;
  return servers_.at(index)->socket.local_endpoint(ec);
}

udp::endpoint FakeServers::endpoint(const std::string& name) const {
  std::error_code ec;
  return find(name)->socket.local_endpoint(ec);
}

std::shared_ptr<FakeServers::Server> FakeServers::find(const std::string& name) const {
  for (const auto& s : servers_) {
    if (s->spec.name == name) return s;
  }
  throw std::out_of_range("no fake server named " + name);
}

void FakeServers::update(const std::string& name, const std::function<void(ServerSpec&)>& change) {
  auto s = find(name);
  std::lock_guard lock(s->mutex);
  change(s->spec);
}

void FakeServers::set_arrival_sink(std::function<void(const Arrival&)> sink) {
  std::lock_guard lock(log_mutex_);
  sink_ = std::move(sink);
}

void FakeServers::keep_arrivals(bool keep) {
  std::lock_guard lock(log_mutex_);
  keep_ = keep;
}

std::vector<Arrival> FakeServers::arrivals(const std::string& server) const {
  std::lock_guard lock(log_mutex_);
  std::vector<Arrival> out;
  for (const auto& a : arrivals_) {
    if (server.empty() || a.server == server) out.push_back(a);
  }
  return out;
}

void FakeServers::clear_arrivals() {
  std::lock_guard lock(log_mutex_);
  arrivals_.clear();
}

void FakeServers::log(const Server& server, const udp::endpoint& from, std::string_view bytes) {
  std::lock_guard lock(log_mutex_);
  if (!keep_ && !sink_) return;
  Arrival a{std::chrono::steady_clock::now(), server.spec.name, from, std::string(bytes)};
  if (sink_) sink_(a);
  else arrivals_.push_back(std::move(a));
}

void FakeServers::receive(const std::shared_ptr<Server>& server) {
  server->socket.async_receive_from(asio::buffer(server->buffer), server->from,
                                    [this, server](std::error_code ec, std::size_t n) {
                                      if (ec == asio::error::operation_aborted || !server->socket.is_open()) return;
                                      if (!ec) {
                                        const std::string_view request(server->buffer.data(), n);
                                        log(*server, server->from, request);
                                        answer(server, server->from, request);
                                      }
                                      receive(server);
                                    });
}

void FakeServers::answer(const std::shared_ptr<Server>& server, const udp::endpoint& from, std::string_view bytes) {
  const auto request = parse_request(bytes);
  if (!request) return;

  struct Send {
    bool from_other_port;
    std::string datagram;
  };
  std::vector<Send> sends;
  std::uint32_t delay_ms = 0;
  {
    std::lock_guard lock(server->mutex);
    const ServerSpec& spec = server->spec;
    if (++server->requests <= spec.drop_first || spec.silent) return;
    delay_ms = spec.delay_ms;

    const bool wants_challenge =
        spec.challenge == ChallengeMode::Always ||
        (spec.challenge == ChallengeMode::Required && request->challenge != spec.challenge_value);
    // A wandering count moves in both replies that carry it.
    const int offset = spec.drift ? server->drift.offset(*spec.drift, PlayerDrift::Clock::now()) : 0;
    std::string payload;
    if (wants_challenge) {
      payload = encode_challenge(spec.challenge_value);
    } else if (request->kind == Kind::Info && (offset != 0 || spec.clock)) {
      vornick::InfoReply info = spec.info;
      info.players = drifted(info.players, offset, info.max_players);
      if (spec.clock && info.keywords)
        info.keywords = spec.clock->held_at
                            ? keywords_since(*info.keywords, *spec.clock->held_at, ServerClock::WallClock::now())
                            : server->clock.keywords_at(*info.keywords, ServerClock::Clock::now());
      payload = encode_info(info);
    } else if (request->kind == Kind::Info) {
      payload = encode_info(spec.info);
    } else if (request->kind == Kind::Rules) {
      payload = encode_rules(spec.rules);
    } else {
      payload = encode_players(drifted(spec.players, offset, spec.info.max_players));
    }
    // Another kind's reply: a Rules payload where Info was asked and the
    // other way round.
    auto wrong_type = [&] {
      return "\xFF\xFF\xFF\xFF" + (request->kind == Kind::Info ? encode_rules({}) : encode_info(spec.info));
    };
    auto add_stray = [&](ReplyForm form, const std::vector<std::string>& real) {
      switch (form) {
        case ReplyForm::WrongType: sends.push_back({false, wrong_type()}); break;
        case ReplyForm::Garbage: sends.push_back({false, std::string(kGarbage)}); break;
        case ReplyForm::OtherPort:
          for (const auto& d : real) sends.push_back({true, d});
          break;
        case ReplyForm::Normal:
          for (const auto& d : real) sends.push_back({false, d});
          break;
      }
    };
    const auto real = reply_datagrams(payload, spec.split_size, ++server->split_id, spec.split_order, spec.compressed);
    for (auto form : spec.strays) add_stray(form, real);
    add_stray(spec.reply, real);
  }

  auto send_all = [server, from, sends = std::move(sends)] {
    for (const auto& s : sends) {
      std::error_code ec;
      (s.from_other_port ? server->other : server->socket).send_to(asio::buffer(s.datagram), from, 0, ec);
    }
  };
  if (delay_ms == 0) {
    send_all();
    return;
  }
  auto timer = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(delay_ms));
  timer->async_wait([timer, send_all = std::move(send_all)](std::error_code ec) {
    if (!ec) send_all();
  });
}

}  // namespace tarnwick::fake
