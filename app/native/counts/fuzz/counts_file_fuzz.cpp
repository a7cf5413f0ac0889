// Fuzz target: "counts.json" as read back at start. A file that reads is
// written again and reads back as the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "counts/counts.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto day = tarnwick::parse_counts_file(bytes);
  if (!day) return 0;
  auto again = tarnwick::parse_counts_file(tarnwick::write_counts_file(*day));
  check(again.has_value());
  check(again->day == day->day && again->saw == day->saw && again->joined == day->joined &&
        again->send_saw == day->send_saw && again->send_joined == day->send_joined);
  return 0;
}
