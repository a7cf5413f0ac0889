// Fuzz target: the head of a DayZ log as the command-line reader gets it
// (any bytes: DayZ, Proton or a damaged disk may write anything).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "game_logs/rpt_head.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto head = tarnwick::game_logs::parse_dayz_command_line(text);
  for (const auto& mod : head.mods)
    if (mod.empty()) __builtin_trap();  // empty pieces are dropped
  if (head.connect && head.connect->empty()) __builtin_trap();
  (void)tarnwick::game_logs::take_until_space_or_quote(text);
  return 0;
}
