#pragma once
// Records that the join and download commands read from their arguments.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::join {

struct WantedMod {
  std::uint64_t id = 0;
  std::optional<std::uint64_t> size;
};

struct LaunchOptions {
  std::optional<std::string> profile;
  bool window = false;
  bool no_pause = false;
  std::string extra;  // missing means empty
};

struct LaunchRequest {
  std::string key;
  std::string ip;
  std::uint16_t game_port = 0;
  std::optional<std::uint16_t> query_port;
  std::vector<std::uint64_t> mods;
  std::vector<std::string> names;  // missing means empty
  std::optional<std::string> password;
  LaunchOptions options;
};

}  // namespace tarnwick::join
