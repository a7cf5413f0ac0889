// RULES replies and the mod list chunked into them.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vornick/reader.hpp"

// Parses a RULES reply, then decodes the mod list from its pairs; a rejected reply ends the run
// quietly.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  auto rules = vornick::parse_rules(payload);
  if (!rules) return 0;
  for (const auto& [name, value] : *rules) {
    // Strings end at 00 on the wire, so one inside a pair means misread bounds.
    if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) std::abort();
  }
  auto list = vornick::decode_mod_chunks(*rules);
  if (list && list->mods.size() > 255) std::abort();
  return 0;
}
