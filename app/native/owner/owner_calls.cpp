#include "owner/owner_calls.hpp"

#include "backend/backend.hpp"
#include "shell/deep_links.hpp"

namespace tarnwick::owner {
namespace {

constexpr std::string_view kMePath = "/v1/owner/me";
constexpr std::string_view kClaimPath = "/v1/owner/claim";
constexpr std::string_view kLogoutPath = "/v1/owner/logout";
constexpr std::string_view kUnauthorised = "HTTP 401";
constexpr std::string_view kPickCount = "Pick 1 to 50 servers.";
constexpr std::string_view kNotAnAddress = "Not a server address";

}  // namespace

bool is_server_address(std::string_view text) { return parse_server_address(text).has_value(); }

std::expected<std::string, std::string> owner_request(const CredentialStore& store, std::string_view base,
                                                      std::string_view method, std::string_view path,
                                                      const std::optional<nlohmann::json>& body) {
  auto token = read_owner_token(store);
  if (!token) return std::unexpected(std::string(kSignedOut));
  const std::string url = std::string(base) + std::string(path);
  auto answer = backend_request(method, url, *token, body);
  if (!answer && answer.error() == kUnauthorised) {
    (void)delete_owner_token(store);
    return std::unexpected(std::string(kSignedOut));
  }
  return answer;
}

std::expected<std::string, std::string> owner_call(const CredentialStore& store, std::string_view method,
                                                   std::string_view path, const std::optional<nlohmann::json>& body) {
  auto base = backend_url();
  if (!base) return std::unexpected(base.error());
  return owner_request(store, *base, method, path, body);
}

std::expected<std::string, std::string> owner_me(const CredentialStore& store) {
  return owner_call(store, "GET", kMePath, std::nullopt);
}

std::expected<std::string, std::string> owner_claim(const CredentialStore& store,
                                                    const std::vector<std::string>& servers) {
  bool ok = !servers.empty() && servers.size() <= kMaxClaim;
  for (const auto& key : servers) ok = ok && is_server_address(key);
  if (!ok) return std::unexpected(std::string(kPickCount));
  return owner_call(store, "POST", kClaimPath, nlohmann::json{{"servers", servers}});
}

std::expected<std::string, std::string> owner_unclaim(const CredentialStore& store, std::string_view key) {
  if (!is_server_address(key)) return std::unexpected(std::string(kNotAnAddress));
  return owner_call(store, "DELETE", std::string(kClaimPath) + "/" + std::string(key), std::nullopt);
}

std::expected<void, std::string> owner_sign_out(const CredentialStore& store) {
  // The backend hears of it first so it can end the sign-in on its side; the
  // local sign-out happens whatever it answers, or when it can't be reached.
  (void)owner_call(store, "POST", kLogoutPath, std::nullopt);
  return delete_owner_token(store);
}

Answer owner_me_command(const CallContext&, std::optional<std::string>) {
  return bytes_answer(owner_me(system_credentials()));
}

Answer owner_claim_command(const CallContext&, std::optional<std::string>, std::vector<std::string> servers) {
  return bytes_answer(owner_claim(system_credentials(), servers));
}

Answer owner_unclaim_command(const CallContext&, std::optional<std::string>, std::string key) {
  return bytes_answer(owner_unclaim(system_credentials(), key));
}

Answer owner_sign_out_command(const CallContext&, std::optional<std::string>) {
  return done_answer(owner_sign_out(system_credentials()));
}

}  // namespace tarnwick::owner
