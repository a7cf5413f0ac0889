// Fuzz target: the log-head cache file as a reader finds it on disk. Any
// text either fails to parse or gives entries that survive a write and a
// read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/text.hpp"
#include "play_history/history_cache.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto cache = tarnwick::play_history::parse_rpt_cache(text);
  if (!cache) return 0;
  const std::string written = tarnwick::play_history::rpt_cache_text(*cache);
  if (!platform::is_valid_utf8(written)) std::abort();
  const auto again = tarnwick::play_history::parse_rpt_cache(written);
  if (!again || *again != *cache) std::abort();
  return 0;
}
