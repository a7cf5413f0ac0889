// Fuzz target: Steam's text files (registry.vdf, libraryfolders.vdf,
// loginusers.vdf, Workshop manifests) as the readers get them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "steam/steam_text.hpp"
#include "steam/vdf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)tarnwick::vdf::parse(text);
  (void)tarnwick::steam_registry_from_vdf(text);
  (void)tarnwick::library_paths_from_vdf(text);
  (void)tarnwick::persona_name(text);
  return 0;
}
