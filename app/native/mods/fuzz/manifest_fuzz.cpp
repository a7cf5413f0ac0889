// Fuzz target: Steam's Workshop manifests as the forgiving reader gets them.
// It never fails, never recurses without bound, and never lists one id as
// both installed and only detailed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mods/workshop_manifest.hpp"
#include "steam/vdf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tarnwick::VdfCursor cursor{text};
  (void)tarnwick::parse_vdf(cursor, 0);
  if (cursor.pos > text.size()) std::abort();
  const auto manifest = tarnwick::mods::parse_appworkshop_acf(text);
  for (const auto& [id, item] : manifest.installed) {
    if (manifest.details_only.contains(id)) std::abort();
    (void)tarnwick::mods::item_outdated(item);
  }
  for (const auto& [id, item] : manifest.details_only) (void)tarnwick::mods::item_outdated(item);
  return 0;
}
