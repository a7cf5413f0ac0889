#pragma once
// The public key every downloaded release must be signed with: a build
// setting (TARNWICK_UPDATER_PUBKEY), compiled into the program and changed
// by nothing at run time. It is defined apart from the rest of the program
// (update/key/builtin_key.cpp) so that a test program can be built with a
// key of its own; see update/module.cmake.
#include <string_view>

namespace tarnwick::update {

// The base64 text of the minisign public key file; empty when the build
// names none (such a build never downloads an update).
std::string_view builtin_public_key();

}  // namespace tarnwick::update
