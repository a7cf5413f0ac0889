// The Workshop details reply.
#include <cstdint>
#include <string_view>

#include "vornick/workshop.hpp"

// Feeds raw bytes to the details parser and drops its result; only crashes count.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)vornick::parse_published_file_details(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
