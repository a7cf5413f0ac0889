#include "steam/pe_version.hpp"

#include <array>
#include <cstring>
#include <fstream>
#include <vector>

#include <fmt/format.h>

namespace tarnwick {
namespace {

constexpr std::uint32_t kResourceTypeVersion = 16;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::size_t kFixedInfoSize = 52;
constexpr std::size_t kMaxSections = 96;      // the format's own limit
constexpr std::size_t kMaxDirEntries = 4096;  // far beyond any real program
constexpr std::uint32_t kMaxVersionBlock = 64 * 1024;
constexpr std::uint32_t kSubdirectoryBit = 0x80000000u;

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

struct Section {
  std::uint32_t va, raw_size, raw_ptr;
};

class Image {
 public:
  explicit Image(const ByteSource& src) : src_(src) {}

  std::optional<FileVersion> version() {
    std::array<std::uint8_t, 64> dos{};
    if (!src_.read(0, dos) || dos[0] != 'M' || dos[1] != 'Z') return std::nullopt;
    const std::uint64_t pe = u32(&dos[0x3C]);

    std::array<std::uint8_t, 24> head{};
    if (!src_.read(pe, head) || std::memcmp(head.data(), "PE\0\0", 4) != 0) return std::nullopt;
    const std::size_t sections = u16(&head[6]);
    const std::size_t opt_size = u16(&head[20]);
    if (sections == 0 || sections > kMaxSections) return std::nullopt;

    std::vector<std::uint8_t> opt(opt_size);
    if (opt_size < 2 || !src_.read(pe + 24, opt)) return std::nullopt;
    std::size_t count_at, dirs_at;
    switch (u16(opt.data())) {
      case 0x10b: count_at = 92; dirs_at = 96; break;    // 32-bit program
      case 0x20b: count_at = 108; dirs_at = 112; break;  // 64-bit program
      default: return std::nullopt;
    }
    const std::size_t resource_dir = dirs_at + 2 * 8;
    if (count_at + 4 > opt_size || u32(&opt[count_at]) <= 2 || resource_dir + 8 > opt_size)
      return std::nullopt;
    const std::uint32_t res_rva = u32(&opt[resource_dir]);
    if (res_rva == 0) return std::nullopt;

    std::vector<std::uint8_t> table(sections * 40);
    if (!src_.read(pe + 24 + opt_size, table)) return std::nullopt;
    for (std::size_t i = 0; i < sections; ++i) {
      const std::uint8_t* s = &table[i * 40];
      sections_.push_back({u32(s + 12), u32(s + 16), u32(s + 20)});
    }
    return find_version(res_rva);
  }

 private:
  // Reads `out` from the image at a relative virtual address; the whole range
  // must lie in one section's data in the file.
  bool read_rva(std::uint64_t rva, std::span<std::uint8_t> out) const {
    for (const auto& s : sections_) {
      if (rva < s.va) continue;
      const std::uint64_t into = rva - s.va;
      if (into + out.size() > s.raw_size) continue;
      return src_.read(static_cast<std::uint64_t>(s.raw_ptr) + into, out);
    }
    return false;
  }

  struct DirEntry {
    std::uint32_t name, target;
  };

  std::optional<std::vector<DirEntry>> directory(std::uint64_t rva) const {
    std::array<std::uint8_t, 16> head{};
    if (!read_rva(rva, head)) return std::nullopt;
    const std::size_t n = static_cast<std::size_t>(u16(&head[12])) + u16(&head[14]);
    if (n > kMaxDirEntries) return std::nullopt;
    std::vector<std::uint8_t> raw(n * 8);
    if (!read_rva(rva + 16, raw)) return std::nullopt;
    std::vector<DirEntry> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back({u32(&raw[i * 8]), u32(&raw[i * 8 + 4])});
    return out;
  }

  // Resource tree: type, then name, then language. The version resource is
  // the type with id 16; of its names and languages the first one counts.
  std::optional<FileVersion> find_version(std::uint32_t res_rva) const {
    auto types = directory(res_rva);
    if (!types) return std::nullopt;
    const DirEntry* type = nullptr;
    for (const auto& e : *types)
      if (e.name == kResourceTypeVersion && (e.target & kSubdirectoryBit)) {
        type = &e;
        break;
      }
    if (!type) return std::nullopt;
    auto names = directory(static_cast<std::uint64_t>(res_rva) + (type->target & ~kSubdirectoryBit));
    if (!names || names->empty() || !(names->front().target & kSubdirectoryBit)) return std::nullopt;
    auto langs =
        directory(static_cast<std::uint64_t>(res_rva) + (names->front().target & ~kSubdirectoryBit));
    if (!langs || langs->empty() || (langs->front().target & kSubdirectoryBit)) return std::nullopt;

    std::array<std::uint8_t, 16> leaf{};
    if (!read_rva(static_cast<std::uint64_t>(res_rva) + langs->front().target, leaf))
      return std::nullopt;
    const std::uint32_t data_rva = u32(&leaf[0]);  // relative to the image, not to the tree
    const std::uint32_t data_size = u32(&leaf[4]);
    if (data_size > kMaxVersionBlock) return std::nullopt;
    std::vector<std::uint8_t> block(data_size);
    if (!read_rva(data_rva, block)) return std::nullopt;
    return fixed_info(block);
  }

  // VS_VERSIONINFO: length, value length, type, the key "VS_VERSION_INFO" in
  // UTF-16 with its terminator, padding to 4 bytes, then the fixed info.
  static std::optional<FileVersion> fixed_info(std::span<const std::uint8_t> block) {
    static constexpr char kKey[] = "VS_VERSION_INFO";
    constexpr std::size_t kKeyAt = 6, kValueAt = 40;
    if (block.size() < kValueAt + kFixedInfoSize) return std::nullopt;
    const std::size_t length = u16(&block[0]);
    const std::size_t value_length = u16(&block[2]);
    if (length > block.size() || value_length < kFixedInfoSize || kValueAt + kFixedInfoSize > length)
      return std::nullopt;
    for (std::size_t i = 0; i < sizeof kKey; ++i)  // the terminator included
      if (u16(&block[kKeyAt + 2 * i]) != static_cast<unsigned char>(kKey[i])) return std::nullopt;
    const std::uint8_t* fixed = &block[kValueAt];
    if (u32(fixed) != kFixedInfoSignature) return std::nullopt;
    const std::uint32_t ms = u32(fixed + 8), ls = u32(fixed + 12);
    return FileVersion{static_cast<std::uint16_t>(ms >> 16), static_cast<std::uint16_t>(ms),
                       static_cast<std::uint16_t>(ls >> 16), static_cast<std::uint16_t>(ls)};
  }

  const ByteSource& src_;
  std::vector<Section> sections_;
};

class FileSource final : public ByteSource {
 public:
  explicit FileSource(const std::filesystem::path& p) : in_(p, std::ios::binary) {
    if (in_) {
      in_.seekg(0, std::ios::end);
      auto end = in_.tellg();
      size_ = end < 0 ? 0 : static_cast<std::uint64_t>(end);
    }
  }
  bool ok() const { return static_cast<bool>(in_); }
  std::uint64_t size() const override { return size_; }
  bool read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (offset > size_ || out.size() > size_ - offset) return false;
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<std::size_t>(in_.gcount()) == out.size();
  }

 private:
  mutable std::ifstream in_;
  std::uint64_t size_ = 0;
};

}  // namespace

bool MemorySource::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
  if (out.empty()) return true;  // memcpy must not see the null pointer of an empty span
  std::memcpy(out.data(), bytes_.data() + offset, out.size());
  return true;
}

std::optional<FileVersion> pe_file_version(const ByteSource& file) { return Image(file).version(); }

std::optional<FileVersion> pe_file_version(const std::filesystem::path& file) {
  FileSource src(file);
  if (!src.ok()) return std::nullopt;
  return pe_file_version(src);
}

std::string version_text(const FileVersion& v) {
  if (v.d == 0) return fmt::format("{}.{}.{}", v.a, v.b, v.c);
  return fmt::format("{}.{}.{}.{}", v.a, v.b, v.c, v.d);
}

}  // namespace tarnwick
