/*
 * Checks that DynamicLibrary::load turns down relative paths, a missing file and a file that is no
 * library, with an error that explains each refusal.
 */
#include "platform/dynamic_library.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "scratch_dir.hpp"

namespace {

using ::testing::HasSubstr;

TEST(DynamicLibrary, RefusesWhatIsNotALibraryFileNamedInFull) {
  platform::testing::ScratchDir dir;
  const auto text_file = dir.path / "libnot_a_library.so";
  // The temporary stream closes at the end of this statement, so the text is on disk before load
  // sees the file.
  std::ofstream(text_file) << "just text\n";
  const struct {
    std::filesystem::path path;
    std::string why;
  } cases[] = {
      // A bare name would have the system search its folders; never wanted.
      {"libm.so.6", "not an absolute path"},
      {"lib/libsteam_api.so", "not an absolute path"},
      {dir.path / "missing.so", "No such file"},
      {text_file, "libnot_a_library.so"},
  };
  for (const auto& c : cases) {
    auto lib = platform::DynamicLibrary::load(c.path);
    ASSERT_FALSE(lib) << c.path;
    // The error must repeat the path as it was given.
    EXPECT_THAT(lib.error(), HasSubstr(c.path.string()));
    EXPECT_THAT(lib.error(), HasSubstr(c.why));
  }
}

}  // namespace
