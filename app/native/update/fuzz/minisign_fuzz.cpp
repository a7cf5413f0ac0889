// Fuzz target: the minisign key and signature readers, and the check of a
// payload. The input is "key NUL signature NUL payload"; each reader also
// gets the whole input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)tarnwick::update::read_public_key(text);
  (void)tarnwick::update::read_signature(text);
  const auto first = text.find('\0');
  if (first == std::string_view::npos) return 0;
  const auto second = text.find('\0', first + 1);
  if (second == std::string_view::npos) return 0;
  auto key = tarnwick::update::read_public_key(text.substr(0, first));
  auto signature = tarnwick::update::read_signature(text.substr(first + 1, second - first - 1));
  if (key && signature) (void)tarnwick::update::verify_signature(*key, *signature, text.substr(second + 1));
  return 0;
}
