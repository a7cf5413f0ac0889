#include "live/direct_find.hpp"

#include <algorithm>

#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/ip/udp.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "vornick/wire.hpp"

namespace tarnwick::live {
namespace {

constexpr std::uint16_t kDefaultQueryPort = 27016;
constexpr std::uint16_t kDefaultSecondPort = 2303;
constexpr std::uint32_t kQueryPortOffset = 24714;
constexpr std::string_view kHostNotFound = "Couldn't find {}. Check the address.";
constexpr std::string_view kNoAnswer = "No DayZ server answered at {}. Check the address. If the server is on, try its query port.";

// What was typed, as the failure texts quote it: a long input only by its
// beginning, so a pasted megabyte doesn't come back in the message.
constexpr std::size_t kQuotedHost = 64;
std::string quoted_host(std::string_view host) {
  if (host.size() <= kQuotedHost) return std::string(host);
  return fmt::format("{}…", host.substr(0, kQuotedHost));
}

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// Digits with one optional leading '+', leading zeros allowed, 1 to 65535.
std::optional<std::uint16_t> read_typed_port(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint32_t n = 0;
  for (char c : text) {
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
    if (n > 65535) return std::nullopt;
  }
  if (n == 0) return std::nullopt;
  return static_cast<std::uint16_t>(n);
}

bool folder_is_dayz(std::string_view folder) {
  constexpr std::string_view kDayz = "dayz";
  return folder.size() == kDayz.size() && std::equal(folder.begin(), folder.end(), kDayz.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

asio::awaitable<ProbeAnswer> probe_query_port(std::shared_ptr<LiveState> state, asio::ip::address_v4 ip,
                                              std::uint16_t port) {
  ProbeAnswer answer{port, std::nullopt};
  auto pool = co_await state->get_query_pool();
  if (!pool) co_return answer;
  auto reply = co_await (*pool)->info(Address(ip, port), {});  // probes bypass the gate
  if (reply) answer.reply = std::move(*reply);
  co_return answer;
}

// Every probe runs as a task of its own, all at once; the answers come back
// in candidate order. A task that failed counts as no answer.
asio::awaitable<std::vector<ProbeAnswer>> probe_all(std::shared_ptr<LiveState> state, asio::ip::address_v4 ip,
                                                    std::vector<std::uint16_t> ports) {
  auto executor = co_await asio::this_coro::executor;
  using Done = asio::experimental::concurrent_channel<void(std::error_code, std::size_t, ProbeAnswer)>;
  auto done = std::make_shared<Done>(executor, ports.size());
  for (std::size_t i = 0; i < ports.size(); ++i) {
    asio::co_spawn(executor, probe_query_port(state, ip, ports[i]),
                   [done, i, port = ports[i]](std::exception_ptr failed, ProbeAnswer answer) {
                     if (failed) answer = ProbeAnswer{port, std::nullopt};
                     done->try_send(std::error_code{}, i, std::move(answer));
                   });
  }
  std::vector<ProbeAnswer> answers(ports.size());
  for (std::size_t n = 0; n < ports.size(); ++n) {
    auto [ec, i, answer] = co_await done->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
    if (ec) break;
    answers[i] = std::move(answer);
  }
  co_return answers;
}

}  // namespace

nlohmann::ordered_json to_json(const DirectFound& found) {
  nlohmann::ordered_json j;
  j["key"] = found.key;
  j["ip"] = found.ip;
  j["gamePort"] = found.game_port;
  j["queryPort"] = found.query_port;
  j["info"] = to_json(found.info);
  return j;
}

std::expected<TypedAddress, std::string> parse_typed_address(std::string_view text) {
  const auto refused = std::unexpected(std::string(kTypeAddressText));
  text = vornick::trim_white_space(text);
  TypedAddress typed;
  std::string_view host = text;
  if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    typed.port = read_typed_port(text.substr(colon + 1));
    if (!typed.port) return refused;
  }
  if (host.empty() || !std::all_of(host.begin(), host.end(), is_host_char)) return refused;
  typed.host = std::string(host);
  return typed;
}

std::vector<std::uint16_t> query_port_candidates(std::optional<std::uint16_t> port) {
  if (!port) return {kDefaultQueryPort, kDefaultSecondPort};
  std::vector<std::uint16_t> out;
  auto add = [&out](std::uint32_t p) {
    if (p > 65535) return;
    const auto v = static_cast<std::uint16_t>(p);
    if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
  };
  const std::uint32_t p = *port;
  for (std::uint32_t candidate : {p, p + 1, p + 2, p + kQueryPortOffset, std::uint32_t{kDefaultQueryPort}}) add(candidate);
  return out;
}

bool is_dayz_answer(const vornick::InfoReply& reply) {
  return (reply.game_id == kDayzGameId || folder_is_dayz(reply.folder)) && reply.game_port.has_value();
}

std::expected<std::size_t, std::string> choose_answer(const TypedAddress& typed,
                                                      const std::vector<ProbeAnswer>& answers) {
  bool any_answer = false;
  std::vector<std::size_t> dayz;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (!answers[i].reply) continue;
    any_answer = true;
    if (is_dayz_answer(answers[i].reply->info)) dayz.push_back(i);
  }
  if (typed.port) {
    const auto p = *typed.port;
    for (auto i : dayz)
      if (answers[i].port == p) return i;
    for (auto i : dayz)
      if (answers[i].reply->info.game_port == p) return i;
    if (!any_answer || !dayz.empty())
      return std::unexpected(fmt::format(fmt::runtime(kNoAnswer), fmt::format("{}:{}", quoted_host(typed.host), p)));
    return std::unexpected(std::string(kNotDayzText));
  }
  if (!dayz.empty()) return dayz.front();
  if (!any_answer) return std::unexpected(fmt::format(fmt::runtime(kNoAnswer), quoted_host(typed.host)));
  return std::unexpected(std::string(kNotDayzText));
}

HostResolver system_host_resolver() {
  return [](std::string host) -> asio::awaitable<std::optional<asio::ip::address_v4>> {
    asio::ip::udp::resolver resolver(co_await asio::this_coro::executor);
    // No address-configured filter: inside a network namespace with only a
    // loopback device it would hide every IPv4 answer.
    auto [ec, results] = co_await resolver.async_resolve(asio::ip::udp::v4(), host, "",
                                                         asio::ip::resolver_base::flags(),
                                                         asio::experimental::as_tuple(asio::use_awaitable));
    if (ec) co_return std::nullopt;
    for (const auto& entry : results)
      if (entry.endpoint().address().is_v4()) co_return entry.endpoint().address().to_v4();
    co_return std::nullopt;
  };
}

// g++ 12 inlines Asio's frame allocation here (std::aligned_alloc) but not
// the matching class operator delete, which frees through std::free, and so
// takes the pair for a mismatch: a known false positive in Asio's recycling
// frame allocator, silenced for this one function only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
asio::awaitable<std::expected<DirectFound, std::string>> direct_find(std::shared_ptr<LiveState> state,
                                                                     std::string text,
                                                                     HostResolver resolve) {
  auto typed = parse_typed_address(text);
  if (!typed) co_return std::unexpected(typed.error());
  auto ip = parse_ipv4(typed->host);
  if (!ip) ip = co_await resolve(typed->host);
  if (!ip) co_return std::unexpected(fmt::format(fmt::runtime(kHostNotFound), quoted_host(typed->host)));

  auto answers = co_await probe_all(state, *ip, query_port_candidates(typed->port));
  auto chosen = choose_answer(*typed, answers);
  if (!chosen) co_return std::unexpected(chosen.error());
  const auto& answer = answers[*chosen];

  state->lock()->direct.insert(Address(*ip, answer.port));
  DirectFound found;
  found.ip = ip->to_string();
  found.key = fmt::format("{}:{}", found.ip, answer.port);
  found.game_port = *answer.reply->info.game_port;
  found.query_port = answer.port;
  found.info = build_server_info(found.key, answer.reply->info, answer.reply->ping);
  co_return found;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace tarnwick::live
