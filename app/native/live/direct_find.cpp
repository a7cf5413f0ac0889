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

constexpr std::string_view kHostNotFound = "Couldn't find {}. Check the address.";
constexpr std::string_view kNoAnswer = "No DayZ server answered at {}. Check the address. If the server is on, try its query port.";

// What was typed, as the failure texts quote it: a long input only by its
// beginning, so a pasted megabyte doesn't come back in the message.
constexpr std::size_t kQuotedHost = 64;
std::string quoted_host(std::string_view host) {
  if (host.size() <= kQuotedHost) return std::string(host);
  return fmt::format("{}…", host.substr(0, kQuotedHost));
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
      return std::unexpected(fmt::format(kNoAnswer, fmt::format("{}:{}", quoted_host(typed.host), p)));
    return std::unexpected(std::string(kNotDayzText));
  }
  if (!dayz.empty()) return dayz.front();
  if (!any_answer) return std::unexpected(fmt::format(kNoAnswer, quoted_host(typed.host)));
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
  if (!ip) co_return std::unexpected(fmt::format(kHostNotFound, quoted_host(typed->host)));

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
