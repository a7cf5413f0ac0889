// Fuzz target: the release manifest and the version it names.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/manifest.hpp"
#include "update/version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const auto own = *tarnwick::update::parse_semver("0.1.64");
  if (auto v = tarnwick::update::parse_semver(text)) (void)tarnwick::update::compare_semver(*v, own);
  // The version is dereferenced without a check because parse_manifest accepts only a version that
  // parse_semver can read; an input that breaks this rule is what the line would expose.
  if (auto release = tarnwick::update::parse_manifest(text))
    (void)tarnwick::update::compare_semver(*tarnwick::update::parse_semver(release->version), own);
  return 0;
}
