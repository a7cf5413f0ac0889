#pragma once
// The list fetch commands: the snapshot and the mod dictionary through the
// disk cache with entity tags, deltas, and the owner profiles. Bodies pass
// through as raw bytes; the interface decodes and validates them. Each
// blocks for the whole download (at most the client's 30 s), so callers run
// them on the blocking pool.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "backend/list_cache.hpp"

namespace tarnwick {

// `which` is "snapshot" or "mods". Answers the fresh document's bytes, or
// empty bytes when the cached copy is still current. `base` is the
// interface's address preference and is ignored: the address always comes
// from backend_url().
std::expected<std::string, std::string> fetch_backend(const CacheStore& store, std::string_view which,
                                                      const std::optional<std::string>& base);

// fetch_backend's blocking work for a known kind and base address.
std::expected<std::string, std::string> fetch_and_cache_document(const CacheStore& store, CacheKind kind,
                                                                 const std::string& base,
                                                                 std::string_view path);

// The delta that brought the list to `tick`, or the newest one without a tick.
std::expected<std::string, std::string> fetch_delta(std::optional<std::uint64_t> tick,
                                                    const std::optional<std::string>& base);

std::expected<std::string, std::string> fetch_profiles(const std::optional<std::string>& base);

}  // namespace tarnwick
