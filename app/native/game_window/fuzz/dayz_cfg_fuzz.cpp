// Fuzz target: DayZ.cfg's text, read for the window keys and rewritten with
// a new window. After the rewrite each key reads back as the value written,
// whatever the file held before.
//
// Input: 16 bytes of the window (x, y, width, height), then the file's text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "game_window/game_window.hpp"

namespace {

constexpr std::array<std::string_view, 4> kKeys = {"WinX", "WinY", "WindowWidth", "WindowHeight"};

void check(bool ok) {
  if (!ok) std::abort();
}

std::uint32_t u32_at(const std::uint8_t* data) {
  std::uint32_t v;
  std::memcpy(&v, data, sizeof v);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view whole(reinterpret_cast<const char*>(data), size);
  for (auto key : kKeys) (void)tarnwick::read_cfg_int(whole, key);
  if (size < 16) return 0;

  // A window size is what a screen can hold, far below 2^31.
  const tarnwick::WindowRect r{static_cast<std::int32_t>(u32_at(data)), static_cast<std::int32_t>(u32_at(data + 4)),
                               u32_at(data + 8) & 0x7FFFFFFF, u32_at(data + 12) & 0x7FFFFFFF};
  const std::string_view text = whole.substr(16);
  const std::string rewritten = tarnwick::rewrite_window_keys(text, r);
  const std::int64_t values[] = {r.x, r.y, r.width, r.height};
  for (std::size_t k = 0; k < kKeys.size(); ++k) check(tarnwick::read_cfg_int(rewritten, kKeys[k]) == values[k]);
  // Writing the same window again changes nothing.
  check(tarnwick::rewrite_window_keys(rewritten, r) == rewritten);
  return 0;
}
