#pragma once
// The updater: asks the release manifest whether a newer release exists and
// downloads it whole into memory, accepting it only when its signature
// verifies against the built-in key. Nothing here touches the disk.
//
// Addresses: https anywhere. Plain http only for a loopback host, and only
// when the manifest address itself is one (development and tests point the
// updater at a fake release server on this computer); redirects follow the
// same rule.
#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "update/manifest.hpp"
#include "update/minisign.hpp"

namespace tarnwick::update {

// The largest release payload kept in memory.
inline constexpr std::size_t kMaxPayloadBytes = 256u << 20;
inline constexpr std::size_t kMaxManifestBytes = 1u << 20;

struct UpdaterConfig {
  std::string endpoint;         // the manifest's address
  std::string public_key;       // base64 text of the minisign public key file
  std::string current_version;  // this program's version
};

enum class UrlKind { kHttps, kLoopbackHttp, kRefused };
// An absolute http(s) address, told apart by whether plain http is to a
// loopback host ("localhost", 127.0.0.0/8, [::1]).
UrlKind classify_url(std::string_view url);

class Updater {
 public:
  // Fails for an endpoint that is neither https nor http on a loopback
  // host, and for a public key that can't be read.
  static std::expected<Updater, std::string> create(const UpdaterConfig& config);

  // A release newer than this program's version, nothing when there is
  // none (the manifest answers 204, or its version is not strictly newer),
  // or the error text of the fetch or of the manifest.
  std::expected<std::optional<Release>, std::string> check() const;

  // The release's payload, verified against the key; the error text of the
  // download or of the signature check otherwise.
  std::expected<std::string, std::string> download(const Release& release) const;

  std::size_t payload_limit = kMaxPayloadBytes;
  std::chrono::milliseconds payload_time_limit{std::chrono::minutes(15)};

 private:
  Updater(UpdaterConfig config, PublicKey key, bool plain_http)
      : config_(std::move(config)), key_(key), plain_http_(plain_http) {}
  bool allowed(std::string_view url) const;

  UpdaterConfig config_;
  PublicKey key_;
  bool plain_http_;
};

}  // namespace tarnwick::update
