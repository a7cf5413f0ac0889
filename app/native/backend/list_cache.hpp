#pragma once
// The last good copy of the two big list documents (the snapshot and the mod
// dictionary) on disk, each beside a file with the entity tag it came with,
// so the next start shows the list at once and the backend can answer "not
// modified". Nothing is held in memory: every operation goes to the disk.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/fs.hpp"

namespace tarnwick {

// The cache folder ("cache" in the application folder). The application
// state holds one; the folder is created when a document is first stored.
struct CacheStore {
  std::filesystem::path dir;
  // How documents are written: the real file system unless a test says otherwise.
  platform::FileCalls* files = nullptr;
};

enum class CacheKind { kSnapshot, kMods };

inline constexpr std::uint64_t kCacheDocumentLimit = 33'554'432;
inline constexpr std::size_t kEtagLimit = 255;
inline constexpr int kJsonDepthLimit = 128;

// "snapshot" or "mods", exactly; anything else is "unknown cache kind: {which}".
std::expected<CacheKind, std::string> cache_kind(std::string_view which);

std::filesystem::path document_path(const CacheStore& store, CacheKind kind);
// The document's file name with ".etag" appended.
std::filesystem::path etag_path(const CacheStore& store, CacheKind kind);

// The stored tag, trimmed, when it is 1 to 255 bytes of UTF-8 and its
// document file exists (whatever the document's size).
std::optional<std::string> read_etag(const CacheStore& store, CacheKind kind);

// The document's bytes when its size is 1 byte to 32 MiB.
std::optional<std::string> read_cache_file(const CacheStore& store, CacheKind kind);

// Where the page reads a cached document as a resource of its own origin:
// "/cache/snapshot.json" or "/cache/mods.json"; nullopt for any other path.
std::optional<CacheKind> cache_kind_of_page_path(std::string_view path);

// Restarts the document's age without touching its content; failures ignored.
void touch_cache_file(const CacheStore& store, CacheKind kind);

enum class StoreOutcome {
  kStored,
  kRefused,  // not one JSON value, or larger than 32 MiB; nothing was written
};

// Keeps `bytes` as the kind's document, exactly as given, and `etag` beside it
// when it is at most 255 bytes (else the tag file goes). An error is a failed
// file operation; the document may already be replaced then, but never sits
// beside another document's tag: the old tag goes before the document is
// replaced and the new one comes after it.
std::expected<StoreOutcome, std::string> store_cache_file(const CacheStore& store, CacheKind kind,
                                                          std::string_view bytes,
                                                          const std::optional<std::string>& etag);

// Whole seconds since the document was last written or touched; 0 when its
// time lies ahead, nullopt when the file can't be looked at.
std::optional<std::uint64_t> cache_age(
    const CacheStore& store, CacheKind kind,
    std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now());

// Deletes the document, then its tag; failures (missing files) ignored.
void remove_cache_file(const CacheStore& store, CacheKind kind);

// One well-formed JSON value with nothing but white space around it, nested
// at most 128 levels deep.
bool is_json_document(std::string_view bytes);

// The answer of cache_info: {"snapshotAgeSecs": n|null, "modsAgeSecs": n|null}.
struct CacheInfo {
  std::optional<std::uint64_t> snapshot_age_secs;
  std::optional<std::uint64_t> mods_age_secs;
};
void to_json(nlohmann::ordered_json& out, const CacheInfo& info);

// Command bodies. Byte answers are the document's UTF-8 JSON text; empty
// means nothing usable is cached.
std::expected<std::string, std::string> read_cache(const CacheStore& store, std::string_view which);
// Only in measurement mode (the generated sample list): true stored, false refused.
std::expected<bool, std::string> store_cache(const CacheStore& store, std::string_view which,
                                             std::string_view body);
std::expected<void, std::string> drop_cache(const CacheStore& store, std::string_view which);
CacheInfo cache_info(const CacheStore& store);

}  // namespace tarnwick
