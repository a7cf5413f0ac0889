#pragma once
// What the update tests share: tar archives built in memory, key pairs of
// the test's own, and a fake release server (the dev backend serving a
// manifest and a payload through a scenario's rules).
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "release_sign/release_sign.hpp"
#include "testing/devserver.hpp"
#include "update/manifest.hpp"
#include "update/tests/tar_archive.hpp"

namespace tarnwick::update::testing {

// A release of the two program files and the Steamworks library; the main
// program is a script that writes the arguments it got, one per line, to
// "started" beside itself.
inline std::string program_release(std::string_view marker = "new") {
  return tar_archive({
      {.name = "./", .type = AE_IFDIR},
      {.name = "./tarnwick", .content = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/started\"\n# " +
                                         std::string(marker) + "\n"},
      {.name = "./tarnwick-steam", .content = "helper " + std::string(marker) + "\n", .mode = 0644},
      {.name = "./libsteam_api.so", .content = "library " + std::string(marker) + "\n", .mode = 0644},
  });
}

// How the served release is spoiled.
enum class Spoil { kNone, kPayload, kOtherKey, kTrustedComment };

struct ServedRelease {
  std::string base;      // the scenario's base address
  std::string manifest;  // its manifest address
};

// A manifest offering `version` with `payload` signed by `keys`, served by
// the dev backend under a scenario of its own.
inline ServedRelease serve_release(const release_sign::KeyPair& keys, const std::string& version,
                                   const std::string& payload, Spoil spoil = Spoil::kNone, bool prehash = false) {
  auto& server = tarnwick::testing::DevServer::get();
  const std::string base = server.scenario();
  auto signer = spoil == Spoil::kOtherKey ? release_sign::make_key_pair() : keys;
  std::string file = release_sign::signature_file(signer, payload, "timestamp:1765000000\tfile:release.tar", prehash);
  if (spoil == Spoil::kTrustedComment) {
    const auto at = file.find("timestamp:1765000000");
    file.replace(at, 20, "timestamp:1765000001");
  }
  std::string served = payload;
  if (spoil == Spoil::kPayload) served.back() ^= 1;
  nlohmann::json manifest = {
      {"version", version},
      {"notes", "Fixes."},
      {"pub_date", "2026-12-01T10:00:00Z"},
      {"platforms", {{std::string(kPlatformKey), {{"url", base + "/v1/update/files/release.tar"},
                                                  {"signature", release_sign::base64(file)}}}}},
  };
  server.set_rules(base, {tarnwick::testing::fault_rule("/v1/update/latest.json", {{"json", manifest}}),
                          tarnwick::testing::fault_rule("/v1/update/files/release.tar",
                                                        {{"base64", release_sign::base64(served)}})});
  return {base, base + "/v1/update/latest.json"};
}

// How many requests the scenario of `base` got for `path`.
inline int requests_for(const std::string& base, std::string_view path) {
  int n = 0;
  for (const auto& r : tarnwick::testing::DevServer::get().requests(base))
    if (r.value("path", "") == path) ++n;
  return n;
}

}  // namespace tarnwick::update::testing
