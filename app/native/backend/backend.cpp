#include "backend/backend.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "backend/backend_http.hpp"
#include "backend/backend_text.hpp"
#include "shell/env.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view kBadBaseAddress = "backend URL must start with http:// or https://: {}";
constexpr std::string_view kTooLarge = "response too large";
// A bearer token never travels over plain HTTP except to this machine (the
// dev backend); the caller sees it as a backend it can't reach.
constexpr std::string_view kInsecureAddress = "unreachable (Insecure Address)";
constexpr std::chrono::milliseconds kPostConnectLimit{2000};

std::string status_text(long status) { return fmt::format("HTTP {}", status); }

}  // namespace

std::expected<std::string, std::string> normalise_backend_url(std::string_view value) {
  std::string_view v = trim_unicode_space(value);
  while (v.ends_with('/')) v.remove_suffix(1);
  const bool scheme_ok = v.starts_with("http://") || v.starts_with("https://");
  if (!scheme_ok || has_unicode_space(v)) return std::unexpected(fmt::format(kBadBaseAddress, v));
  return std::string(v);
}

std::expected<std::string, std::string> backend_url() {
  auto setting = env_setting("TARNWICK_BACKEND_URL");
  return normalise_backend_url(setting ? *setting : std::string_view(TARNWICK_BACKEND_DEFAULT));
}

std::string picture_base() {
  auto base = backend_url();
  if (!base) return {};
  const bool plain = std::all_of(base->begin(), base->end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~:/%").find(c) != std::string_view::npos;
  });
  return plain ? *base : std::string();
}

BackendResponse backend_get(const std::string& url, const std::optional<std::string>& etag,
                            ExchangeLimits limits) {
  http::Call call;
  call.url = url;
  call.headers = {"Accept: application/json"};
  if (etag) call.headers.push_back("If-None-Match: " + *etag);
  call.limits = limits;
  call.body_limit = kGetBodyLimit;
  call.wants_body = [](long status) { return status < 400 && status != 304; };

  auto answer = http::exchange(call);
  if (!answer) return Failed{answer.error().text()};
  if (answer->status >= 400) {
    auto header = answer->header("Retry-After");
    auto seconds = header ? parse_retry_after(*header) : std::nullopt;
    if (seconds)
      return Failed{fmt::format("HTTP {} retry-after={}", answer->status, std::min(*seconds, kRetryAfterCap))};
    return Failed{status_text(answer->status)};
  }
  if (answer->status == 304) return NotModified{};
  if (answer->body_over_limit) return Failed{std::string(kTooLarge)};
  std::optional<std::string> tag;
  if (auto h = answer->header("ETag")) tag = std::string(*h);
  return Downloaded{std::move(answer->body), std::move(tag)};
}

std::expected<std::string, std::string> backend_get_task(const std::string& url) {
  auto r = backend_get(url, std::nullopt);
  if (auto* d = std::get_if<Downloaded>(&r)) return std::move(d->body);
  if (std::holds_alternative<NotModified>(r)) return std::string();
  return std::unexpected(std::get<Failed>(r).text);
}

std::expected<std::string, std::string> backend_request(std::string_view method,
                                                        const std::string& url,
                                                        std::string_view token,
                                                        const std::optional<nlohmann::json>& body,
                                                        ExchangeLimits limits) {
  if (http::is_plain_http_to_another_host(url)) return std::unexpected(std::string(kInsecureAddress));
  http::Call call;
  call.method = std::string(method);
  call.url = url;
  call.headers = {"Accept: application/json"};
  call.authorization = fmt::format("Bearer {}", token);
  if (body) call.body = body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  call.limits = limits;
  call.body_limit = kRequestBodyLimit;
  call.wants_body = [](long status) { return status < 400; };

  auto answer = http::exchange(call);
  if (!answer) return std::unexpected(answer.error().text());
  if (answer->status >= 400) return std::unexpected(status_text(answer->status));
  return std::move(answer->body);  // cut at the limit, which is not an error here
}

std::expected<void, std::string> backend_post_json(const std::string& url,
                                                   const nlohmann::json& body,
                                                   std::chrono::milliseconds limit) {
  http::Call call;
  call.method = "POST";
  call.url = url;
  call.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  call.limits = ExchangeLimits{std::min(limit, kPostConnectLimit), limit};
  call.wants_body = [](long) { return false; };

  auto answer = http::exchange(call);
  if (!answer) return std::unexpected(answer.error().text());
  if (answer->status >= 400) return std::unexpected(status_text(answer->status));
  return {};
}

}  // namespace tarnwick
