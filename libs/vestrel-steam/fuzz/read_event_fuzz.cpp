// Fuzz target: one output line of the helper read as an event. An event that
// reads back is written again and reads back the same, and its log form can
// always be made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vestrel_steam/protocol.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  auto event = vestrel_steam::read_event(line);
  if (!event) return 0;
  const auto again = vestrel_steam::read_event(vestrel_steam::encode_event(*event));
  if (!again || *again != *event) std::abort();
  (void)vestrel_steam::describe_event(*event);
  return 0;
}
