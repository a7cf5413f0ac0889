#include "owner/sign_in_link.hpp"

namespace tarnwick::owner {

// Owner sign-in comes with the owner accounts; until then no answer link is
// accepted.
bool accept_sign_in_link(Pending&, std::string_view) { return false; }

}  // namespace tarnwick::owner
