#include "workshop/details_fetch.hpp"

#include <vector>

#include <fmt/format.h>

#include "backend/backend_http.hpp"
#include "shell/env.hpp"
#include "steam/plain_text.hpp"
#include "vornick/workshop.hpp"

namespace tarnwick::workshop {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kBadSetting = "Steam Web API URL must be https:// (or http:// to this machine): {}";
constexpr std::string_view kTooLarge = "response too large";

bool has_white_space(std::string_view s) {
  for (char c : s)
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') return true;
  return false;
}

std::expected<void, std::string> fetch_chunk(const std::string& url, std::span<const std::uint64_t> ids,
                                             PublishedVersions& into) {
  http::Call call;
  call.method = "POST";
  call.url = url;
  call.body = vornick::published_file_details_form(ids);
  call.content_type = "application/x-www-form-urlencoded";
  call.limits = ExchangeLimits{.connect = 5s, .total = 20s};
  call.body_limit = kDetailsReplyLimit;
  call.follow_redirects = false;
  call.user_agent.reset();
  auto answer = http::exchange(call);
  if (!answer) return std::unexpected(answer.error().text());
  // A redirect is not followed, so it is no answer either.
  if (answer->status < 200 || answer->status >= 300) return std::unexpected(fmt::format("HTTP {}", answer->status));
  if (answer->body_over_limit) return std::unexpected(std::string(kTooLarge));
  auto items = vornick::parse_published_file_details(answer->body);
  if (!items) return std::unexpected(items.error().message());
  for (const auto& item : *items) {
    if (item.result != 1) continue;
    into[item.publishedfileid] = PublishedVersion{item.hcontent_file, item.time_updated};
  }
  return {};
}

}  // namespace

std::expected<std::string, std::string> normalise_steam_web_api_url(std::string_view value) {
  std::string_view v = trim_space(value);
  while (v.ends_with('/')) v.remove_suffix(1);
  const std::string url(v);
  const std::string lower = ascii_lowered(url);
  const bool web = lower.starts_with("https://") || lower.starts_with("http://");
  if (!web || has_white_space(url) || http::is_plain_http_to_another_host(url))
    return std::unexpected(fmt::format(kBadSetting, value));
  return url;
}

std::expected<std::string, std::string> steam_web_api_url() {
  const auto setting = env_setting(kSteamWebApiSetting);
  return normalise_steam_web_api_url(setting ? *setting : std::string(kSteamWebApiDefault));
}

std::expected<PublishedVersions, std::string> fetch_published_file_details_from(
    const std::string& base, std::span<const std::uint64_t> ids) {
  std::vector<std::uint64_t> wanted;
  for (auto id : ids)
    if (id != 0) wanted.push_back(id);
  PublishedVersions out;
  if (wanted.empty()) return out;
  const std::string url = base + std::string(kDetailsPath);
  for (std::size_t at = 0; at < wanted.size(); at += kDetailsChunk) {
    const auto chunk = std::span(wanted).subspan(at, std::min(kDetailsChunk, wanted.size() - at));
    if (auto r = fetch_chunk(url, chunk, out); !r) return std::unexpected(std::move(r.error()));
  }
  return out;
}

std::expected<PublishedVersions, std::string> fetch_published_file_details(std::span<const std::uint64_t> ids) {
  auto base = steam_web_api_url();
  if (!base) return std::unexpected(std::move(base.error()));
  return fetch_published_file_details_from(*base, ids);
}

}  // namespace tarnwick::workshop
