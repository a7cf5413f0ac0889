#pragma once
#include <string_view>

#include "owner/pending.hpp"

namespace tarnwick::owner {

// Completes a pending owner sign-in from its answer link
// "tarnwick://signed-in/{token}?app={nonce}"; true when the token was stored.
bool accept_sign_in_link(Pending& pending, std::string_view link);

}  // namespace tarnwick::owner
