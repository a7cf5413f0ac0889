#pragma once
// Semantic versions (semver.org 2.0): the release manifest names a version
// and the program compares it with its own. Only a strictly newer release
// is offered, so the comparison follows the standard's precedence exactly:
// pre-releases come before their release, build metadata is ignored.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::update {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated pre-release identifiers
};

// "MAJOR.MINOR.PATCH", optionally "-pre.release" and "+build"; numbers
// without leading zeros and within 64 bits. Anything else gives nullopt.
std::optional<SemVer> parse_semver(std::string_view text);

// Negative, zero or positive as a has lower, equal or higher precedence than b.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace tarnwick::update
