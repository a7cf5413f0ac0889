// Fuzz target: the sign-in answer link as any program could hand it over.
// Whatever it is given, a link that is taken must hold a token and a nonce
// of exactly their forms, cut from the link itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "owner/sign_in_link.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view link(reinterpret_cast<const char*>(data), size);
  auto parsed = tarnwick::owner::parse_sign_in_link(link);
  if (!parsed) return 0;
  if (!tarnwick::owner::is_owner_token(parsed->token)) std::abort();
  if (parsed->app.size() < 16 || parsed->app.size() > 64) std::abort();
  for (char c : parsed->app)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) std::abort();
  if (!link.starts_with(tarnwick::owner::kSignInLinkPrefix) || link.find(parsed->token) == std::string_view::npos ||
      link.find(parsed->app) == std::string_view::npos)
    std::abort();
  return 0;
}
