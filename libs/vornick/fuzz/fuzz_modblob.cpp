// The mod-list blob: escaped bytes through unescaping and the reader.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vornick/reader.hpp"

// Unescapes the input and parses the result, aborting when either step breaks a size bound.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto raw = vornick::unescape_mod_blob(bytes);
  if (raw.size() > bytes.size()) std::abort();
  const auto list = vornick::parse_mod_list(raw);
  // Sixteen matches the bit width of dlc_mask; exactly 16 hashes or 255 mods still pass.
  if (list.dlc_hashes.size() > 16 || list.mods.size() > 255 || list.signatures.size() > 255) std::abort();
  return 0;
}
