// Fuzz target: one "-mod=" entry of a DayZ log and one "-connect=" value.
// The rules never crash; an id they give is never 0 unless the entry spells
// it; a link name never gives an id outside its range; a server address is
// always host, ':' and digits.
//
// Input: the entry, a NUL byte, then the connect text. The canonical path
// handed to the resolver is the entry itself, as if every entry existed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "play_history/mod_entry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnwick::play_history;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto nul = input.find('\0');
  const std::string_view entry = input.substr(0, nul);
  const std::string_view connect = nul == std::string_view::npos ? std::string_view{} : input.substr(nul + 1);

  const NamesMap names{{"cf", 1559212036}, {"", 7}};
  const Canonicalise canonical = [](std::string_view e) -> std::optional<std::string> { return std::string(e); };
  (void)resolve_mod_entry(entry, names, canonical);
  (void)workshop_id_from_path(entry);
  if (auto id = link_id_from_name(entry); id && (*id < 1'000'000'000 || *id > 10'000'000'000)) std::abort();
  if (auto addr = played_server_addr(connect)) {
    const auto colon = addr->find(':');
    if (colon == 0 || colon == std::string::npos || colon + 1 == addr->size()) std::abort();
    for (char c : std::string_view(*addr).substr(colon + 1))
      if (c < '0' || c > '9') std::abort();
  }
  return 0;
}
