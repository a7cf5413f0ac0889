#pragma once
// Owner sign-in through the browser: a one-time nonce kept in memory, the
// backend's login page opened on it, and the answer link that brings the
// owner token back. Clocks, the random source, the browser and the
// credential store are handed in so the rules can be tested as they are.
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "owner/owner_token.hpp"
#include "owner/pending.hpp"
#include "shell/dispatch.hpp"

namespace tarnwick::owner {

inline constexpr std::chrono::seconds kNonceLife{900};
inline constexpr std::size_t kNonceBytes = 16;

using RandomSource = std::function<std::expected<void, std::string>(std::span<std::byte>)>;
using UrlOpener = std::function<std::expected<void, std::string>(std::string_view url)>;

// The operating system's random source.
const RandomSource& system_random();

// A fresh nonce (32 lower-case hex digits), stored as the pending one in place
// of any earlier; an error text when no randomness could be had.
std::expected<std::string, std::string> create_sign_in_nonce(Pending& pending, SignInClock::time_point now,
                                                             const RandomSource& random = system_random());

// True, and the pending record emptied, only for the pending nonce at most
// 900 s old; anything else leaves the record as it was.
bool take_sign_in_nonce(Pending& pending, std::string_view app, SignInClock::time_point now);

// Checks the link, uses up the nonce and stores the token; true only when the
// token was stored. Refusals say nothing: the link is outside input.
bool accept_sign_in_link(Pending& pending, std::string_view link);
bool accept_sign_in_link(Pending& pending, std::string_view link, SignInClock::time_point now,
                         const CredentialStore& store);

// Makes a nonce and opens the login page for it; does not wait for the link.
std::expected<void, std::string> start_sign_in(Pending& pending, SignInClock::time_point now, const UrlOpener& open,
                                               const RandomSource& random = system_random());

// Commands. `base` is the page's backend preference, read and ignored.
Answer owner_sign_in_command(const CallContext& ctx, std::optional<std::string> base);
Answer owner_signed_in_command(const CallContext& ctx);

}  // namespace tarnwick::owner
