#pragma once
// One HTTP/1.1 exchange through libcurl, redirects followed here rather than
// by curl: the "Authorization" header must reach only the first address, and
// the whole-exchange limit must cover every hop together.
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/backend.hpp"

namespace tarnwick::http {

inline constexpr int kMaxRedirects = 5;

struct Call {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;          // "Name: value", sent to every address
  std::optional<std::string> authorization;  // value of "Authorization", first address only
  std::optional<std::string> body;           // sent as `content_type`
  std::string content_type = "application/json";
  ExchangeLimits limits;
  // Off: a redirect is the answer, not followed.
  bool follow_redirects = true;
  // None: no User-Agent header at all (the HTTP client's own default).
  std::optional<std::string> user_agent = std::string(kUserAgent);
  std::size_t body_limit = 0;                // decoded bytes kept at most
  // Whether the body of a final answer with this status is read at all.
  std::function<bool(long status)> wants_body = [](long) { return true; };
  // Whether a redirect may lead to this absolute address; a refused one ends
  // the exchange as "unreachable (Redirect Refused)". Empty: any http(s) one.
  std::function<bool(std::string_view url)> allow_redirect;
};

struct Answer {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool body_over_limit = false;  // more than body_limit bytes came; reading stopped

  // The first header of that name (names compare without case).
  std::optional<std::string_view> header(std::string_view name) const;
};

struct Failure {
  enum class Stage {
    kUnreachable,  // before the status and headers were in
    kReading,      // while reading the body
  };
  Stage stage;
  std::string reason;

  std::string text() const;  // "unreachable (…)" or "read failed: …"
};

std::expected<Answer, Failure> exchange(const Call& call);

// The scheme and host of an absolute address as curl reads them (scheme in
// lower case, numeric IPv4 forms in dotted form, IPv6 in brackets); nothing
// for an address that doesn't parse or has no host.
struct UrlParts {
  std::string scheme;
  std::string host;
};
std::optional<UrlParts> url_parts(const std::string& url);

// A host of `url_parts` that is this machine: localhost, 127.0.0.0/8 or [::1].
bool is_loopback_host(std::string_view host);

// True for a plain "http://" address whose host is not this machine
// (localhost, 127.0.0.0/8 or [::1]): a secret sent there crosses the network
// readable by anyone on the way. Addresses that don't parse give false; the
// exchange reports them itself.
bool is_plain_http_to_another_host(const std::string& url);

}  // namespace tarnwick::http
