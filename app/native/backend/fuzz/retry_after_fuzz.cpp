// Fuzz target: a "Retry-After" header from the backend. Its reading agrees
// with a plain decimal conversion of the trimmed text: whole seconds within
// 32 bits are read exactly, everything else (dates, signs, fractions, more
// than 32 bits) is no value.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "backend/backend_text.hpp"

namespace {

std::optional<std::uint32_t> decimal_seconds(std::string_view text) {
  text = tarnwick::trim_unicode_space(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view header(reinterpret_cast<const char*>(data), size);
  if (tarnwick::parse_retry_after(header) != decimal_seconds(header)) std::abort();
  return 0;
}
