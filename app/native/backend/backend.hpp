#pragma once
// The backend service's base address and the three blocking ways to talk to
// it. Every failure is one short text of a fixed form ("unreachable (…)",
// "HTTP …", "read failed: …", "response too large"): the interface
// classifies them, and some callers compare them literally ("HTTP 400" for
// the counters, "HTTP 401" for the owner calls), so the forms are a contract.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace tarnwick {

inline constexpr std::string_view kUserAgent = "Tarnwick/0.1.0";
// Decoded bytes a GET keeps; one more is "response too large".
inline constexpr std::size_t kGetBodyLimit = 33'554'432;
// Decoded bytes an authorised request keeps; the rest is dropped quietly.
inline constexpr std::size_t kRequestBodyLimit = 1'048'576;
// A server that asks to be left alone longer than this is asked again sooner.
inline constexpr std::uint32_t kRetryAfterCap = 600;

// How long one call may take: opening a connection, the whole exchange
// (every redirect and the body included), and, when set, the longest wait
// for the next bytes of the answer once connected.
struct ExchangeLimits {
  std::chrono::milliseconds connect{2000};
  std::chrono::milliseconds total{30000};
  std::optional<std::chrono::milliseconds> read;
};

// The authorised request's limits: an answer that stops arriving fails at
// the read limit rather than holding an owner call for the whole 30 s.
inline constexpr ExchangeLimits kRequestLimits{std::chrono::milliseconds(2000), std::chrono::milliseconds(30000),
                                               std::chrono::milliseconds(15000)};

// The answer of a GET.
struct Downloaded {
  std::string body;                 // decoded
  std::optional<std::string> etag;  // the "ETag" header as received
};
struct NotModified {};
struct Failed {
  std::string text;
};
using BackendResponse = std::variant<Downloaded, NotModified, Failed>;

// The base address: TARNWICK_BACKEND_URL, else the built-in one, normalised.
// Read again on every call.
std::expected<std::string, std::string> backend_url();

// Where the page loads owner pictures from: the backend this run talks to,
// which is the built-in public address unless TARNWICK_BACKEND_URL names
// another (the dev backend in `make run` and the tests, so that their
// pictures never come from production). Empty when that address is unusable
// or holds anything but letters, digits and - . _ ~ : / %, since it is
// written into the page and its security policy as it is.
std::string picture_base();

// The base-address rule on one value: trimmed, trailing "/" removed, then it
// must start with "http://" or "https://" and hold no white space.
std::expected<std::string, std::string> normalise_backend_url(std::string_view value);

// GET with an optional entity tag (sent as "If-None-Match", unchanged).
BackendResponse backend_get(const std::string& url, const std::optional<std::string>& etag,
                            ExchangeLimits limits = {});

// backend_get without a tag, as bytes: 304 gives empty bytes.
std::expected<std::string, std::string> backend_get_task(const std::string& url);

// A request with a bearer token and an optional JSON body; the token goes
// over plain http:// only to this machine, else the call fails as
// "unreachable (Insecure Address)" without sending. Any status below
// 400 (304 too) succeeds with at most kRequestBodyLimit bytes of the body.
// An answer that stops coming for the read limit fails: "read failed: …"
// inside the body, "unreachable (Network Error)" before its headers.
std::expected<std::string, std::string> backend_request(std::string_view method,
                                                        const std::string& url,
                                                        std::string_view token,
                                                        const std::optional<nlohmann::json>& body,
                                                        ExchangeLimits limits = kRequestLimits);

// A JSON POST whose answer body is not read; `limit` bounds the whole call
// and the connect step gets the smaller of it and 2 s.
std::expected<void, std::string> backend_post_json(const std::string& url,
                                                   const nlohmann::json& body,
                                                   std::chrono::milliseconds limit);

// A "Retry-After" header as whole seconds: an optional "+", then digits only,
// within 32 bits, after trimming. Dates, signs and fractions give nullopt.
std::optional<std::uint32_t> parse_retry_after(std::string_view header);

}  // namespace tarnwick
