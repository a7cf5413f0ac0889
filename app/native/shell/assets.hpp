#pragma once
// The web interface compiled into the program: each file under its URL path
// as one brotli stream, decompressed per request and never cached on disk.
#include <cstddef>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tarnwick {

struct EmbeddedFile {
  std::string_view path;  // "/index.html"
  std::string_view data;  // stored bytes
  std::size_t size;       // bytes when unpacked
  bool compressed;        // data is one brotli stream
};

// Generated at build time, sorted by path.
std::span<const EmbeddedFile> web_assets();
std::span<const EmbeddedFile> window_icons();

struct Asset {
  std::string body;
  std::string content_type;
  std::string security_policy;  // only for HTML pages
};

// Marks the page's one inline style element: <style nonce="…">.
inline constexpr std::string_view kStyleNoncePlaceholder = "__TARNWICK_STYLE_NONCE__";
// Stands where a page takes the base address of owner pictures.
inline constexpr std::string_view kPictureBasePlaceholder = "__TARNWICK_PICTURE_BASE__";

// A request path of the page's origin → its file. Paths without a file of
// their own fall back to "<path>.html", "<path>/index.html", then the page
// itself, so a reload on any address of the interface shows the interface.
// Pages get `picture_base` in place of its placeholder.
std::expected<Asset, std::string> lookup_asset(std::span<const EmbeddedFile> table, std::string_view request_path,
                                               const std::function<std::string(std::string_view style_nonce)>& policy,
                                               const std::function<std::string()>& make_nonce,
                                               std::string_view picture_base = {});

// The stored bytes unpacked, or an error for a corrupt stream.
std::expected<std::string, std::string> unpack(const EmbeddedFile& file);

std::string_view content_type_for(std::string_view path, std::string_view body);
std::string random_nonce();

}  // namespace tarnwick
