/*
 * Serves the key text the build compiled in; without that definition compiling stops.
 */
#include "update/builtin_key.hpp"

#ifndef TARNWICK_UPDATER_PUBKEY
#error "TARNWICK_UPDATER_PUBKEY must be defined by the build"
#endif

namespace tarnwick::update {

std::string_view builtin_public_key() { return TARNWICK_UPDATER_PUBKEY; }

}  // namespace tarnwick::update
