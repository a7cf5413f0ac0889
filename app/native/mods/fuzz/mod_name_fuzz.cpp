// Fuzz target: the name line of a mod's meta.cpp or mod.cpp. Whatever the
// text, a name is never empty, is valid UTF-8, holds at most 200 characters
// and, unless the cut made it, has no white space at either end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mods/folder_inspection.hpp"
#include "platform/text.hpp"
#include "steam/plain_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = platform::to_utf8_lossy(bytes);
  const auto name = tarnwick::mods::parse_mod_name(text);
  if (!name) return 0;
  if (name->empty() || !platform::is_valid_utf8(*name)) std::abort();
  const bool cut = tarnwick::first_chars(*name, tarnwick::mods::kMaxNameChars - 1).size() != name->size();
  if (tarnwick::first_chars(*name, tarnwick::mods::kMaxNameChars).size() != name->size()) std::abort();
  if (!cut && tarnwick::trim_space(*name).size() != name->size()) std::abort();
  return 0;
}
