#pragma once
#include <cstddef>
#include <expected>
#include <span>
#include <string>

namespace platform {

// Fills `out` from the operating system's cryptographic random source. There
// is no fallback: when the source fails, the caller gets the reason and no
// bytes it could mistake for random ones.
std::expected<void, std::string> random_bytes(std::span<std::byte> out);

}  // namespace platform
