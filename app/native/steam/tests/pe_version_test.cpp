#include "steam/pe_version.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fake_home/fake_home.hpp"
#include "fake_home/pe_image.hpp"

namespace {

using tarnwick::FileVersion;
using tarnwick::MemorySource;
using tarnwick::pe_file_version;

std::optional<FileVersion> version_of(const std::string& bytes) {
  MemorySource src({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return pe_file_version(src);
}

std::size_t find(const std::string& hay, std::string_view needle) {
  auto at = hay.find(needle);
  EXPECT_NE(at, std::string::npos);
  return at;
}

TEST(PeVersion, ReadsTheFileVersionNotTheProductVersion) {
  auto v = version_of(tarnwick::fake::build_pe_with_version({1, 26, 5, 3}));
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, (FileVersion{1, 26, 5, 3}));
}

TEST(PeVersion, VersionTextDropsAZeroFourthPart) {
  EXPECT_EQ(tarnwick::version_text({1, 26, 0, 0}), "1.26.0");
  EXPECT_EQ(tarnwick::version_text({1, 26, 5, 3}), "1.26.5.3");
  EXPECT_EQ(tarnwick::version_text({1, 0, 0, 7}), "1.0.0.7");
  EXPECT_EQ(tarnwick::version_text({65535, 0, 0, 0}), "65535.0.0");
}

TEST(PeVersion, EveryCutOfTheFileGivesNothing) {
  const std::string full = tarnwick::fake::build_pe_with_version({1, 26, 0, 0});
  // The image is padded; past the version block every cut still holds it.
  const std::size_t block_end = find(full, "\xBD\x04\xEF\xFE") + 52;
  for (std::size_t n = 0; n < block_end; ++n)
    EXPECT_FALSE(version_of(full.substr(0, n))) << "cut at " << n;
}

TEST(PeVersion, CorruptStructuresGiveNothing) {
  const std::string good = tarnwick::fake::build_pe_with_version({1, 26, 0, 0});
  const std::size_t sig = find(good, "\xBD\x04\xEF\xFE");
  const std::size_t block = sig - 40;
  struct Case {
    const char* what;
    std::size_t at;
    std::string bytes;
  };
  const Case cases[] = {
      {"no MZ", 0, "ZM"},
      {"PE header far outside the file", 0x3C, std::string("\xF0\xFF\xFF\x7F", 4)},
      {"no PE signature", 0x40, "PF"},
      {"unknown optional header kind", 0x40 + 24, std::string("\x0b\x03", 2)},
      {"no sections", 0x40 + 6, std::string("\0\0", 2)},
      {"resource table points outside every section", 0x40 + 24 + 128, std::string("\0\0\x10\0", 4)},
      {"empty version block", 0x200 + 0x4C, std::string("\0\0\0\0", 4)},
      {"version block size beyond the section", 0x200 + 0x4C, std::string("\xFF\xFF\0\0", 4)},
      {"version block length beyond its data", block, std::string("\xFF\x7F", 2)},
      {"fixed info shorter than it must be", block + 2, std::string("\x10\0", 2)},
      {"wrong key", block + 6, std::string("X\0", 2)},
      {"wrong signature", sig, std::string("\0\0\0\0", 4)},
      {"version type entry turned into a leaf", 0x200 + 20, std::string("\x18\0\0\0", 4)},
      {"language entry turned into a subdirectory", 0x200 + 0x44, std::string("\x48\0\0\x80", 4)},
      {"entry count in the thousands", 0x200 + 14, std::string("\xFF\xFF", 2)},
  };
  for (const auto& c : cases) {
    std::string bad = good;
    bad.replace(c.at, c.bytes.size(), c.bytes);
    EXPECT_FALSE(version_of(bad)) << c.what;
  }
}

TEST(PeVersion, ReadsTheFileFromDisk) {
  tarnwick::fake::TempDir dir;
  const auto exe = dir.path() / "DayZ_x64.exe";
  tarnwick::fake::write_file(exe, tarnwick::fake::build_pe_with_version({1, 26, 0, 0}));
  EXPECT_EQ(pe_file_version(exe), (FileVersion{1, 26, 0, 0}));
  EXPECT_FALSE(pe_file_version(dir.path() / "missing.exe"));
  tarnwick::fake::write_file(dir.path() / "text.exe", "MZ but nothing else");
  EXPECT_FALSE(pe_file_version(dir.path() / "text.exe"));
}

}  // namespace
