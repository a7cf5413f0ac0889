// The keyword string, as decoded text, and the float grammar on its own.
#include <cstdint>
#include <string_view>

#include "vornick/reader.hpp"
#include "vornick/wire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)vornick::parse_keywords(vornick::decode_text(bytes));
  (void)vornick::parse_keyword_float(bytes);
  return 0;
}
