#pragma once
// The release manifest the updater fetches:
//   {"version": "0.2.0", "notes": "…", "pub_date": "…",
//    "platforms": {"linux-x86_64": {"url": "https://…", "signature": "…"}}}
// `signature` is the base64 text of the release's minisign signature file.
#include <expected>
#include <string>
#include <string_view>

namespace tarnwick::update {

// This build's entry in "platforms".
inline constexpr std::string_view kPlatformKey = "linux-x86_64";

// What the updater learned of a release; only `version` leaves the module.
struct Release {
  std::string version;    // as the manifest gives it
  std::string notes;      // empty when absent
  std::string pub_date;   // empty when absent
  std::string url;        // the payload of this platform
  std::string signature;  // base64 of its minisign signature file
};

// Reads a manifest. "version" must be a semantic version; "notes" and
// "pub_date" are optional texts; this platform's entry must give both
// "url" and "signature" as texts.
std::expected<Release, std::string> parse_manifest(std::string_view json, std::string_view platform = kPlatformKey);

}  // namespace tarnwick::update
