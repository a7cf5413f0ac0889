#pragma once
// The names that tie this machine to its user: the login name and the
// computer's name. Texts the program sends away are cleaned of them.
#include <optional>
#include <string>

namespace platform {

// The user's login name: $USER when set and not empty, else the name the
// account database gives the process's user. Raw bytes; nothing when neither
// is known.
std::optional<std::string> login_name();

// The computer's network name (the host name); nothing when it can't be read
// or is empty.
std::optional<std::string> computer_name();

}  // namespace platform
