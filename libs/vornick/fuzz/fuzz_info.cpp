// INFO replies, and the keyword string of those that parse.
#include <cstdint>
#include <string_view>

#include "vornick/reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  auto info = vornick::parse_info(payload);
  if (info && info->keywords) (void)vornick::parse_keywords(*info->keywords);
  return 0;
}
