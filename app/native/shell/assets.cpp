#include "shell/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <random>

namespace tarnwick {
namespace {

constexpr std::string_view kIndex = "index.html";
constexpr std::string_view kNotFound = "asset not found: ";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent escapes decoded; a malformed escape stays as it is.
std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

const EmbeddedFile* find(std::span<const EmbeddedFile> table, std::string_view path_without_slash) {
  std::string key = "/" + std::string(path_without_slash);
  auto it = std::lower_bound(table.begin(), table.end(), key,
                             [](const EmbeddedFile& f, const std::string& k) { return f.path < k; });
  return it != table.end() && it->path == key ? &*it : nullptr;
}

bool ends_with_ci(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), s.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
    s.replace(pos, from.size(), to);
}

}  // namespace

std::expected<std::string, std::string> unpack(const EmbeddedFile& file) {
  if (!file.compressed) return std::string(file.data);
  std::string out(file.size, '\0');
  std::size_t size = out.size();
  auto result = BrotliDecoderDecompress(file.data.size(), reinterpret_cast<const uint8_t*>(file.data.data()), &size,
                                        reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != file.size)
    return std::unexpected("corrupt asset: " + std::string(file.path));
  return out;
}

std::string_view content_type_for(std::string_view path, std::string_view body) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain"},
  }};
  for (auto [ext, type] : kTypes)
    if (ends_with_ci(path, ext)) return type;
  // No known extension: look at the content.
  std::string_view head = body.substr(0, 64);
  if (head.starts_with("<!doctype") || head.starts_with("<!DOCTYPE") || head.starts_with("<html"))
    return "text/html";
  if (head.starts_with("\x89PNG")) return "image/png";
  return "application/octet-stream";
}

std::string random_nonce() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 2; ++i) {
    auto v = rng();
    for (int k = 0; k < 16; ++k) out += kHex[(v >> (k * 4)) & 0xF];
  }
  return out;
}

std::expected<Asset, std::string> lookup_asset(std::span<const EmbeddedFile> table, std::string_view request_path,
                                               const std::function<std::string(std::string_view)>& policy,
                                               const std::function<std::string()>& make_nonce,
                                               std::string_view picture_base) {
  std::string_view raw = request_path;
  if (raw.ends_with('/')) raw.remove_suffix(1);
  std::string path = percent_decode(raw);
  if (path.empty()) path = kIndex;
  else if (path.front() == '/') path.erase(0, 1);

  const EmbeddedFile* file = find(table, path);
  if (!file) file = find(table, path + ".html");
  if (!file) file = find(table, path + "/" + std::string(kIndex));
  if (!file) file = find(table, kIndex);
  if (!file) return std::unexpected(std::string(kNotFound) + path);

  auto body = unpack(*file);
  if (!body) return std::unexpected(body.error());
  Asset asset;
  asset.content_type = content_type_for(file->path, *body);
  if (asset.content_type == "text/html") {
    std::string nonce;
    if (body->find(kStyleNoncePlaceholder) != std::string::npos) {
      nonce = make_nonce();
      replace_all(*body, kStyleNoncePlaceholder, nonce);
    }
    replace_all(*body, kPictureBasePlaceholder, picture_base);
    asset.security_policy = policy(nonce);
  }
  asset.body = std::move(*body);
  return asset;
}

}  // namespace tarnwick
