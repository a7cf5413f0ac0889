#pragma once
// Finding a server from what the player typed: an IPv4 address or a host
// name, with or without a port (query or game port). The likely query ports
// are asked at once, unpaced; the DayZ server that answers is remembered in
// the live state so that its key is accepted afterwards even when it is not
// a public address.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/ip/address_v4.hpp>
#include <nlohmann/json.hpp>

#include "live/live_state.hpp"
#include "live/server_info.hpp"
#include "live/typed_address.hpp"

namespace tarnwick::live {

inline constexpr std::string_view kNotDayzText = "Something answered there, but it isn't a DayZ server.";
inline constexpr std::uint64_t kDayzGameId = 221100;

struct DirectFound {
  std::string key;
  std::string ip;
  std::uint16_t game_port = 0;
  std::uint16_t query_port = 0;
  ServerInfo info;
};

nlohmann::ordered_json to_json(const DirectFound& found);

// One candidate's answer, or none.
struct ProbeAnswer {
  std::uint16_t port = 0;
  std::optional<vornick::InfoQueryReply> reply;
};

// Whether an answer comes from a DayZ server: its game id or folder says so,
// and it names a game port.
bool is_dayz_answer(const vornick::InfoReply& reply);

// Chooses among the answers (in candidate order); the index of the chosen
// answer or the failure text.
std::expected<std::size_t, std::string> choose_answer(const TypedAddress& typed,
                                                      const std::vector<ProbeAnswer>& answers);

// The host's first IPv4 address, or none.
using HostResolver = std::function<asio::awaitable<std::optional<asio::ip::address_v4>>(std::string host)>;
HostResolver system_host_resolver();

// The command `direct_find`.
asio::awaitable<std::expected<DirectFound, std::string>> direct_find(std::shared_ptr<LiveState> state,
                                                                     std::string text,
                                                                     HostResolver resolve);

}  // namespace tarnwick::live
