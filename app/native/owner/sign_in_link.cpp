#include "owner/sign_in_link.hpp"

namespace tarnwick::owner {
namespace {

constexpr std::string_view kAppKey = "?app=";
constexpr std::size_t kAppMin = 16;
constexpr std::size_t kAppMax = 64;

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view without_trailing_slashes(std::string_view s) {
  while (s.ends_with('/')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool is_owner_token(std::string_view text) {
  if (text.size() != kOwnerTokenLength) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::optional<SignInLink> parse_sign_in_link(std::string_view link) {
  if (!link.starts_with(kSignInLinkPrefix) || link.size() == kSignInLinkPrefix.size()) return std::nullopt;
  const std::string_view rest = link.substr(kSignInLinkPrefix.size());
  const auto at = rest.find(kAppKey);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view token = without_trailing_slashes(rest.substr(0, at));
  const std::string_view app = without_trailing_slashes(rest.substr(at + kAppKey.size()));
  if (app.size() < kAppMin || app.size() > kAppMax) return std::nullopt;
  for (char c : app)
    if (!is_ascii_alnum(c)) return std::nullopt;
  if (!is_owner_token(token)) return std::nullopt;
  return SignInLink{std::string(token), std::string(app)};
}

}  // namespace tarnwick::owner
