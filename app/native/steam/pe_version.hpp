#pragma once
// The file version that a Windows program carries in its version resource,
// read straight from the program file. DayZ runs under Proton here, so there
// is no system call that could read it for us. Every offset in the file is
// checked before use: a cut, corrupt or hostile file gives nothing.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace tarnwick {

struct FileVersion {
  std::uint16_t a = 0, b = 0, c = 0, d = 0;
  bool operator==(const FileVersion&) const = default;
};

// Random access to the bytes of one file (or of a buffer, in tests and fuzzing).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Fills `out` from `offset`; false when that range is not all there.
  virtual bool read(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  bool read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// The fixed file version (not the product version) of the first version
// resource, or nothing.
std::optional<FileVersion> pe_file_version(const ByteSource& file);
std::optional<FileVersion> pe_file_version(const std::filesystem::path& file);

// "a.b.c", with ".d" only when d is not 0 (1.26.0.0 reads 1.26.0).
std::string version_text(const FileVersion& v);

}  // namespace tarnwick
