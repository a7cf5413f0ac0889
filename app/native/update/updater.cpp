/*
 * Finds and fetches a release in two calls: check() reads the manifest and answers a release only
 * when its version is higher, and download() fetches the payload and gives it out only once its
 * signature is verified. create() parses the key and the version before it makes an Updater, so
 * both calls can count on them. The payload's address and the redirects of both calls pass through
 * one rule, allowed().
 */
#include "update/updater.hpp"

#include <fmt/format.h>

#include "backend/backend_http.hpp"
#include "update/version.hpp"

namespace tarnwick::update {
namespace {

constexpr long kNoUpdateStatus = 204;

}  // namespace

UrlKind classify_url(std::string_view url) {
  // Refused before parsing, so the outcome doesn't depend on how url_parts() reads blanks and line
  // ends.
  if (url.find_first_of(" \t\r\n") != std::string_view::npos) return UrlKind::kRefused;
  auto parsed = http::url_parts(std::string(url));
  if (!parsed) return UrlKind::kRefused;
  if (parsed->scheme == "https") return UrlKind::kHttps;
  if (parsed->scheme == "http" && http::is_loopback_host(parsed->host)) return UrlKind::kLoopbackHttp;
  return UrlKind::kRefused;
}

std::expected<Updater, std::string> Updater::create(const UpdaterConfig& config) {
  const auto kind = classify_url(config.endpoint);
  if (kind == UrlKind::kRefused)
    return std::unexpected(fmt::format(
        "the update address must be https (plain http only on this computer): {}", config.endpoint));
  if (!parse_semver(config.current_version))
    return std::unexpected(fmt::format("this program's version is not a semantic version: {}", config.current_version));
  if (config.public_key.empty()) return std::unexpected(std::string("this build has no key to verify updates with"));
  auto key = read_public_key(config.public_key);
  if (!key) return std::unexpected(key.error());
  return Updater(config, *key, kind == UrlKind::kLoopbackHttp);
}

bool Updater::allowed(std::string_view url) const {
  const auto kind = classify_url(url);
  return kind == UrlKind::kHttps || (plain_http_ && kind == UrlKind::kLoopbackHttp);
}

std::expected<std::optional<Release>, std::string> Updater::check() const {
  http::Call call;
  call.url = config_.endpoint;
  call.headers = {"Accept: application/json"};
  call.body_limit = kMaxManifestBytes;
  call.wants_body = [](long status) { return status == 200; };
  call.allow_redirect = [this](std::string_view url) { return allowed(url); };
  auto answer = http::exchange(call);
  if (!answer) return std::unexpected(answer.error().text());
  if (answer->status == kNoUpdateStatus) return std::nullopt;
  if (answer->status != 200) return std::unexpected(fmt::format("HTTP {}", answer->status));
  if (answer->body_over_limit) return std::unexpected(std::string("the update manifest is too large"));
  auto release = parse_manifest(answer->body);
  if (!release) return std::unexpected(release.error());
  // Equal counts as nothing new: against 0.1.64, a served 0.1.64 compares as 0 and 0.1.64-rc.1 as
  // less than 0.
  if (compare_semver(*parse_semver(release->version), *parse_semver(config_.current_version)) <= 0)
    return std::nullopt;
  return release;
}

std::expected<std::string, std::string> Updater::download(const Release& release) const {
  // The address comes from the manifest, so it is held to the same rule as the redirects.
  if (!allowed(release.url))
    return std::unexpected(fmt::format("the update's address is not allowed: {}", release.url));
  // Read before the download: a malformed signature costs no traffic.
  auto signature = read_signature(release.signature);
  if (!signature) return std::unexpected(signature.error());
  http::Call call;
  call.url = release.url;
  call.body_limit = payload_limit;
  call.limits.connect = std::chrono::seconds(10);
  call.limits.total = payload_time_limit;
  call.wants_body = [](long status) { return status == 200; };
  call.allow_redirect = [this](std::string_view url) { return allowed(url); };
  auto answer = http::exchange(call);
  if (!answer) return std::unexpected(answer.error().text());
  if (answer->status != 200) return std::unexpected(fmt::format("HTTP {}", answer->status));
  if (answer->body_over_limit) {
    // A limit of 2097152 is reported as 2 MiB, one of 100 as 100 bytes.
    constexpr std::size_t kMiB = 1u << 20;
    return std::unexpected(payload_limit % kMiB == 0
                               ? fmt::format("the update is larger than {} MiB", payload_limit / kMiB)
                               : fmt::format("the update is larger than {} bytes", payload_limit));
  }
  // The last step before the bytes leave this method, so a caller gets either the verified payload
  // or an error text.
  if (auto verified = verify_signature(key_, *signature, answer->body); !verified)
    return std::unexpected(verified.error());
  // The body is a member of the answer, so without the move it would be copied.
  return std::move(answer->body);
}

}  // namespace tarnwick::update
