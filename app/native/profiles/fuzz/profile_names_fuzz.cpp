// Fuzz target: DayZ's profile names as they come from outside: a profile
// file's name, the in-game name in a settings file, and DayZ's rules for a
// name. A name found in a settings file always passes the rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "profiles/profiles.hpp"
#include "steam/plain_text.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto name = tarnwick::profile_name_from_file(text))
    check(!name->empty() && name->size() < text.size() && text.starts_with(*name));

  if (auto player = tarnwick::player_name_from_settings(text)) check(tarnwick::is_valid_profile_name(*player));

  if (tarnwick::is_valid_profile_name(text))
    check(!text.empty() && text.size() <= 64 && tarnwick::trim_space(text) == text &&
          text.find_first_of("\"*/:;<>?\\|") == std::string_view::npos);
  return 0;
}
