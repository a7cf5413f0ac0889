#pragma once
// The arguments of the join commands as the page sends them: the mods a
// download should fetch and the launch request. Their readers (in
// launch_request.cpp, declared with the other argument readers in
// shell/args.hpp) take each record as a JSON object by key or as a JSON
// array of its values in declared order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::join {

// One mod to fetch: {"id", "size"} or [id] / [id, size]. The size is what
// the page knows of the mod in bytes (0: unknown; null is refused); only
// test mode uses it.
struct WantedMod {
  std::uint64_t id = 0;
  std::uint64_t size = 0;
  bool operator==(const WantedMod&) const = default;
};

// The player's launch settings, in declared order: profile (the chosen
// in-game name; null or missing: none), window, noPause, extra (missing:
// empty). As an array: three or four values.
struct LaunchOptions {
  std::optional<std::string> profile;
  bool window = false;
  bool no_pause = false;
  std::string extra;
  bool operator==(const LaunchOptions&) const = default;
};

// The argument "req" of join_launch, in declared order: key, ip, gamePort,
// queryPort (null or missing: none), mods (Workshop ids in the server's
// order), names (display names by position; missing: none), password (null
// or missing: none), options. As an array: exactly eight values.
struct LaunchRequest {
  std::string key;
  std::string ip;
  std::uint16_t game_port = 0;
  std::optional<std::uint16_t> query_port;
  std::vector<std::uint64_t> mods;
  std::vector<std::string> names;
  std::optional<std::string> password;
  LaunchOptions options;
  bool operator==(const LaunchRequest&) const = default;
};

}  // namespace tarnwick::join
