#include "join/game_launcher.hpp"

#include "platform/process.hpp"

namespace tarnwick::join {

std::expected<std::uint32_t, std::string> start_launcher(const GameCommand& command,
                                                         const std::filesystem::path& folder) {
  return platform::start_detached({command.argv, folder});
}

}  // namespace tarnwick::join
