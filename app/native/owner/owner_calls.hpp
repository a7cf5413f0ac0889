#pragma once
// The owner API calls: the owner's state, claiming and releasing servers,
// signing out. Each reads the token afresh and sends it as a Bearer
// credential; the backend's answers go to the page unread. An HTTP 401 means
// the token is dead: it is deleted and the call answers "signed-out".
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "owner/owner_token.hpp"
#include "shell/dispatch.hpp"

namespace tarnwick::owner {

inline constexpr std::string_view kSignedOut = "signed-out";
inline constexpr std::size_t kMaxClaim = 50;

// "a.b.c.d:port" exactly as the claim calls accept it.
bool is_server_address(std::string_view text);

// One call to `base` + `path` with the stored token.
std::expected<std::string, std::string> owner_request(const CredentialStore& store, std::string_view base,
                                                      std::string_view method, std::string_view path,
                                                      const std::optional<nlohmann::json>& body);
// The same against the backend's base address.
std::expected<std::string, std::string> owner_call(const CredentialStore& store, std::string_view method,
                                                   std::string_view path, const std::optional<nlohmann::json>& body);

std::expected<std::string, std::string> owner_me(const CredentialStore& store);
std::expected<std::string, std::string> owner_claim(const CredentialStore& store, const std::vector<std::string>& servers);
std::expected<std::string, std::string> owner_unclaim(const CredentialStore& store, std::string_view key);
// Tells the backend (whatever it answers), then deletes the token.
std::expected<void, std::string> owner_sign_out(const CredentialStore& store);

// Commands (blocking pool). `base` is the page's backend preference, read and ignored.
Answer owner_me_command(const CallContext& ctx, std::optional<std::string> base);
Answer owner_claim_command(const CallContext& ctx, std::optional<std::string> base, std::vector<std::string> servers);
Answer owner_unclaim_command(const CallContext& ctx, std::optional<std::string> base, std::string key);
Answer owner_sign_out_command(const CallContext& ctx, std::optional<std::string> base);

}  // namespace tarnwick::owner
