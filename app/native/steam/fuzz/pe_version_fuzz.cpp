// Fuzz target: the version reader takes program files it did not write.
#include <cstddef>
#include <cstdint>

#include "steam/pe_version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarnwick::MemorySource src({data, size});
  if (auto v = tarnwick::pe_file_version(src)) (void)tarnwick::version_text(*v);
  return 0;
}
