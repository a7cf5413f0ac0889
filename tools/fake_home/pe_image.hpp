#pragma once
// A minimal 64-bit Windows program image that carries nothing but a version
// resource: enough for the version reader, built by code so that no binary
// lies in the tree.
#include <cstdint>
#include <string>

namespace tarnwick::fake {

struct ExeVersion {
  std::uint16_t a = 1, b = 26, c = 0, d = 0;
};

std::string build_pe_with_version(const ExeVersion& v);

}  // namespace tarnwick::fake
