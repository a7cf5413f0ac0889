#include "fake_home/pe_image.hpp"

#include <string_view>

namespace tarnwick::fake {
namespace {

constexpr std::uint32_t kPeOffset = 0x40;
constexpr std::uint16_t kOptionalHeaderSize = 240;  // 64-bit header with 16 data directories
constexpr std::uint32_t kSectionRva = 0x1000;
constexpr std::uint32_t kSectionFileOffset = 0x200;

void put16(std::string& b, std::size_t at, std::uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& b, std::size_t at, std::uint32_t v) {
  put16(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Type 16 (version) -> name 1 -> language 0x409 -> data, then the block.
std::string resource_section(const ExeVersion& v) {
  std::string s;
  auto dir = [&](std::size_t at, std::uint32_t id, std::uint32_t target) {
    put16(s, at + 14, 1);  // one id entry
    put32(s, at + 16, id);
    put32(s, at + 20, target);
  };
  constexpr std::uint32_t kSubdir = 0x80000000u;
  dir(0x00, 16, kSubdir | 0x18);
  dir(0x18, 1, kSubdir | 0x30);
  dir(0x30, 0x409, 0x48);
  constexpr std::uint32_t kBlockAt = 0x58;
  constexpr std::uint16_t kBlockSize = 92;
  put32(s, 0x48, kSectionRva + kBlockAt);
  put32(s, 0x4C, kBlockSize);

  put16(s, kBlockAt + 0, kBlockSize);
  put16(s, kBlockAt + 2, 52);
  put16(s, kBlockAt + 4, 0);
  constexpr std::string_view kKey = "VS_VERSION_INFO";
  for (std::size_t i = 0; i <= kKey.size(); ++i)
    put16(s, kBlockAt + 6 + 2 * i, i < kKey.size() ? static_cast<std::uint16_t>(kKey[i]) : 0);
  const std::size_t fixed = kBlockAt + 40;
  put32(s, fixed + 0, 0xFEEF04BD);
  put32(s, fixed + 4, 0x00010000);
  put32(s, fixed + 8, (std::uint32_t{v.a} << 16) | v.b);
  put32(s, fixed + 12, (std::uint32_t{v.c} << 16) | v.d);
  // A different product version, so that a reader taking the wrong one shows.
  put32(s, fixed + 16, 0x00090009);
  put32(s, fixed + 20, 0x00090009);
  put32(s, fixed + 48, 0);
  return s;
}

}  // namespace

std::string build_pe_with_version(const ExeVersion& v) {
  const std::string rsrc = resource_section(v);
  const std::uint32_t raw_size = (static_cast<std::uint32_t>(rsrc.size()) + 0x1FF) & ~0x1FFu;
  std::string b(kSectionFileOffset + raw_size, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  put32(b, 0x3C, kPeOffset);
  b.replace(kPeOffset, 4, std::string_view("PE\0\0", 4));
  const std::size_t coff = kPeOffset + 4;
  put16(b, coff + 0, 0x8664);  // x86-64
  put16(b, coff + 2, 1);       // one section
  put16(b, coff + 16, kOptionalHeaderSize);
  put16(b, coff + 18, 0x22);   // executable, large-address aware
  const std::size_t opt = coff + 20;
  put16(b, opt + 0, 0x20b);
  put32(b, opt + 108, 16);                         // data directories
  put32(b, opt + 112 + 2 * 8, kSectionRva);        // resource table
  put32(b, opt + 112 + 2 * 8 + 4, static_cast<std::uint32_t>(rsrc.size()));
  const std::size_t sec = opt + kOptionalHeaderSize;
  b.replace(sec, 8, std::string_view(".rsrc\0\0\0", 8));
  put32(b, sec + 8, static_cast<std::uint32_t>(rsrc.size()));
  put32(b, sec + 12, kSectionRva);
  put32(b, sec + 16, raw_size);
  put32(b, sec + 20, kSectionFileOffset);
  put32(b, sec + 36, 0x40000040);  // initialised data, readable
  b.replace(kSectionFileOffset, rsrc.size(), rsrc);
  return b;
}

}  // namespace tarnwick::fake
