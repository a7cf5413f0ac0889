#include "backend/list_cache.hpp"

#include <mutex>

#include <fmt/format.h>

#include "backend/backend_text.hpp"
#include "shell/env.hpp"
#include "platform/fs.hpp"
#include "platform/text.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUnknownKind = "unknown cache kind: {}";
constexpr std::string_view kOnlyInDevelopment = "only in development builds";
constexpr std::string_view kPagePathPrefix = "/cache/";

std::string_view file_name(CacheKind kind) { return kind == CacheKind::kSnapshot ? "snapshot.json" : "mods.json"; }

// Validates without building a document: depth is counted as values open,
// so a hostile document can't make the check itself deep.
class DepthCheck {
 public:
  using json = nlohmann::json;
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(json::number_integer_t) { return true; }
  bool number_unsigned(json::number_unsigned_t) { return true; }
  bool number_float(json::number_float_t, const json::string_t&) { return true; }
  bool string(json::string_t&) { return true; }
  bool binary(json::binary_t&) { return true; }
  bool start_object(std::size_t) { return ++depth_ <= kJsonDepthLimit; }
  bool key(json::string_t&) { return true; }
  bool end_object() { return --depth_ >= 0; }
  bool start_array(std::size_t) { return ++depth_ <= kJsonDepthLimit; }
  bool end_array() { return --depth_ >= 0; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  int depth_ = 0;
};

}  // namespace

std::expected<CacheKind, std::string> cache_kind(std::string_view which) {
  if (which == "snapshot") return CacheKind::kSnapshot;
  if (which == "mods") return CacheKind::kMods;
  return std::unexpected(fmt::format(kUnknownKind, which));
}

fs::path document_path(const CacheStore& store, CacheKind kind) { return store.dir / file_name(kind); }

std::optional<CacheKind> cache_kind_of_page_path(std::string_view path) {
  if (!path.starts_with(kPagePathPrefix)) return std::nullopt;
  path.remove_prefix(kPagePathPrefix.size());
  for (auto kind : {CacheKind::kSnapshot, CacheKind::kMods})
    if (path == file_name(kind)) return kind;
  return std::nullopt;
}

fs::path etag_path(const CacheStore& store, CacheKind kind) {
  return store.dir / fmt::format("{}.etag", file_name(kind));
}

bool is_json_document(std::string_view bytes) {
  // The parser takes a NUL byte for the end of its input; JSON never holds
  // one outside a string, and inside one it must be escaped.
  if (bytes.find('\0') != std::string_view::npos) return false;
  DepthCheck check;
  return nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &check, nlohmann::json::input_format_t::json,
                                   /*strict=*/true);
}

std::optional<std::string> read_etag(const CacheStore& store, CacheKind kind) {
  auto text = platform::read_file(etag_path(store, kind));
  if (!text || !platform::is_valid_utf8(*text)) return std::nullopt;
  std::string_view tag = trim_unicode_space(*text);
  if (tag.empty() || tag.size() > kEtagLimit) return std::nullopt;
  std::error_code ec;
  if (!fs::exists(document_path(store, kind), ec)) return std::nullopt;
  return std::string(tag);
}

std::optional<std::string> read_cache_file(const CacheStore& store, CacheKind kind) {
  std::error_code ec;
  const auto size = fs::file_size(document_path(store, kind), ec);
  if (ec || size == 0 || size > kCacheDocumentLimit) return std::nullopt;
  return platform::read_file(document_path(store, kind), kCacheDocumentLimit);
}

void touch_cache_file(const CacheStore& store, CacheKind kind) {
  std::error_code ec;
  fs::last_write_time(document_path(store, kind), fs::file_time_type::clock::now(), ec);
}

std::expected<StoreOutcome, std::string> store_cache_file(const CacheStore& store, CacheKind kind,
                                                          std::string_view bytes,
                                                          const std::optional<std::string>& etag) {
  if (bytes.size() > kCacheDocumentLimit || !is_json_document(bytes)) return StoreOutcome::kRefused;
  std::error_code ec;
  fs::create_directories(store.dir, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", store.dir.string(), ec.message()));
  auto& files = store.files ? *store.files : platform::system_files();
  // A document beside another document's tag would be revalidated against the
  // wrong document. Stopped anywhere in between (a failure, a kill), these
  // steps leave a document without a tag at worst; the lock keeps two stores
  // of this process from pairing one's document with the other's tag.
  static std::mutex storing;
  std::lock_guard lock(storing);
  const auto tag_file = etag_path(store, kind);
  if (fs::remove(tag_file, ec); ec) return std::unexpected(fmt::format("{}: {}", tag_file.string(), ec.message()));
  if (auto written = platform::write_file_atomic(document_path(store, kind), bytes, platform::Durability::kFlushed, files);
      !written)
    return std::unexpected(written.error());
  if (etag && etag->size() <= kEtagLimit) {
    if (auto written = platform::write_file_atomic(tag_file, *etag, platform::Durability::kFlushed, files); !written)
      return std::unexpected(written.error());
  }
  return StoreOutcome::kStored;
}

std::optional<std::uint64_t> cache_age(const CacheStore& store, CacheKind kind, fs::file_time_type now) {
  std::error_code ec;
  const auto written = fs::last_write_time(document_path(store, kind), ec);
  if (ec) return std::nullopt;
  if (now <= written) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - written).count());
}

void remove_cache_file(const CacheStore& store, CacheKind kind) {
  std::error_code ec;
  fs::remove(document_path(store, kind), ec);
  fs::remove(etag_path(store, kind), ec);
}

void to_json(nlohmann::ordered_json& out, const CacheInfo& info) {
  auto age = [](const std::optional<std::uint64_t>& a) { return a ? nlohmann::ordered_json(*a) : nlohmann::ordered_json(nullptr); };
  out = nlohmann::ordered_json::object();
  out["snapshotAgeSecs"] = age(info.snapshot_age_secs);
  out["modsAgeSecs"] = age(info.mods_age_secs);
}

std::expected<std::string, std::string> read_cache(const CacheStore& store, std::string_view which) {
  auto kind = cache_kind(which);
  if (!kind) return std::unexpected(kind.error());
  return read_cache_file(store, *kind).value_or(std::string());
}

std::expected<bool, std::string> store_cache(const CacheStore& store, std::string_view which,
                                             std::string_view body) {
  // Measurement mode is a matter of presence: any value, even one that isn't text.
  if (!env_setting_os("TARNWICK_MEASURE")) return std::unexpected(std::string(kOnlyInDevelopment));
  auto kind = cache_kind(which);
  if (!kind) return std::unexpected(kind.error());
  auto outcome = store_cache_file(store, *kind, body, std::nullopt);
  if (!outcome) return std::unexpected(outcome.error());
  return *outcome == StoreOutcome::kStored;
}

std::expected<void, std::string> drop_cache(const CacheStore& store, std::string_view which) {
  auto kind = cache_kind(which);
  if (!kind) return std::unexpected(kind.error());
  remove_cache_file(store, *kind);
  return {};
}

CacheInfo cache_info(const CacheStore& store) {
  return CacheInfo{cache_age(store, CacheKind::kSnapshot), cache_age(store, CacheKind::kMods)};
}

}  // namespace tarnwick
