// Fuzz target: one DayZ log read against the built-in problem catalogue, and
// the card it gives written as JSON (which throws on text that isn't UTF-8).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "game_logs/diagnosis.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto d = tarnwick::game_logs::analyse_rpt(text)) (void)d->serialize().dump();
  return 0;
}
