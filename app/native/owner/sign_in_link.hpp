#pragma once
// The owner token's form and the sign-in answer link
// "tarnwick://signed-in/{token}?app={nonce}". Plain rules with no I/O, so the
// link reader can be fuzzed on its own.
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::owner {

inline constexpr std::string_view kSignInLinkPrefix = "tarnwick://signed-in/";
inline constexpr std::size_t kOwnerTokenLength = 64;

// Exactly 64 characters, each 0-9 or a-f.
bool is_owner_token(std::string_view text);

struct SignInLink {
  std::string token;
  std::string app;  // the nonce the backend was given, as it came back
};

// The token and nonce of a sign-in link, or nullopt for any other shape. No
// percent-decoding, no other query key; '/' may trail the token and the nonce.
std::optional<SignInLink> parse_sign_in_link(std::string_view link);

}  // namespace tarnwick::owner
