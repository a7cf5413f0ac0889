#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace tarnwick::join {

// Deletes the saved password of a server (the credential
// "Tarnwick/server/{key}"); a missing one counts as deleted.
std::expected<void, std::string> forget_server_password(std::string_view key);

}  // namespace tarnwick::join
