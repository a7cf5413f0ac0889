#include "join/passwords.hpp"

namespace tarnwick::join {

// Saved server passwords come with the join commands.
std::expected<void, std::string> forget_server_password(std::string_view) {
  return std::unexpected(std::string("not available yet"));
}

}  // namespace tarnwick::join
