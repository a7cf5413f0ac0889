#include "backend/list_fetch.hpp"

#include <fmt/format.h>

#include "backend/backend.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view kNotJson = "backend sent something that isn't JSON";

std::string_view endpoint(CacheKind kind) { return kind == CacheKind::kSnapshot ? "/v1/snapshot" : "/v1/mods/dict"; }

}  // namespace

std::expected<std::string, std::string> fetch_backend(const CacheStore& store, std::string_view which,
                                                      [[maybe_unused]] const std::optional<std::string>& base) {
  // The kind is checked first, so a wrong kind is reported even when the
  // address is bad too.
  auto kind = cache_kind(which);
  if (!kind) return std::unexpected(kind.error());
  auto url = backend_url();
  if (!url) return std::unexpected(url.error());
  return fetch_and_cache_document(store, *kind, *url, endpoint(*kind));
}

std::expected<std::string, std::string> fetch_and_cache_document(const CacheStore& store, CacheKind kind,
                                                                 const std::string& base,
                                                                 std::string_view path) {
  auto answer = backend_get(fmt::format("{}{}", base, path), read_etag(store, kind));
  if (auto* failed = std::get_if<Failed>(&answer)) return std::unexpected(std::move(failed->text));
  if (std::holds_alternative<NotModified>(answer)) {
    touch_cache_file(store, kind);
    return std::string();
  }
  auto& doc = std::get<Downloaded>(answer);
  auto stored = store_cache_file(store, kind, doc.body, doc.etag);
  // A cache that can't be written costs the next start its head start, not
  // this answer.
  if (stored && *stored == StoreOutcome::kRefused) return std::unexpected(std::string(kNotJson));
  return std::move(doc.body);
}

std::expected<std::string, std::string> fetch_delta(std::optional<std::uint64_t> tick,
                                                    [[maybe_unused]] const std::optional<std::string>& base) {
  auto url = backend_url();
  if (!url) return std::unexpected(url.error());
  const std::string which = tick ? fmt::format("{}", *tick) : std::string("latest");
  return backend_get_task(fmt::format("{}/v1/delta/{}", *url, which));
}

std::expected<std::string, std::string> fetch_profiles([[maybe_unused]] const std::optional<std::string>& base) {
  auto url = backend_url();
  if (!url) return std::unexpected(url.error());
  return backend_get_task(*url + "/v1/profiles");
}

}  // namespace tarnwick
