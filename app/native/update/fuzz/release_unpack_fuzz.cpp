// Fuzz target: unpacking a release archive. Each input is unpacked into an
// empty folder inside a scratch folder of the run's own, with the process's
// working folder beside it; whatever the archive holds (names that climb out,
// absolute names, links, repeats), nothing lands anywhere but inside the
// unpacking folder, nothing there is other than a plain file, and an
// accepted archive gives exactly the files it names, both programs among them
// and none of the names the program folder's layout uses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/tests/scratch_dir.hpp"
#include "update/release_install.hpp"

namespace {

namespace fs = std::filesystem;

void check(bool ok) {
  if (!ok) std::abort();
}

struct Scratch {
  platform::testing::ScratchDir dir;
  fs::path folder = dir.path / "unpack";
  fs::path cwd = dir.path / "cwd";
  Scratch() {
    fs::create_directory(cwd);
    // A name written against the working folder would land in the scratch too.
    fs::current_path(cwd);
  }
  ~Scratch() {
    std::error_code ec;
    fs::current_path(fs::temp_directory_path(), ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Scratch scratch;
  const std::string_view archive(reinterpret_cast<const char*>(data), size);
  fs::create_directory(scratch.folder);
  const auto names = tarnwick::update::unpack_release(archive, scratch.folder);

  for (const auto& entry : fs::directory_iterator(scratch.dir.path))
    check(entry.path() == scratch.folder || entry.path() == scratch.cwd);
  check(fs::is_empty(scratch.cwd));
  std::set<std::string> found;
  for (const auto& entry : fs::directory_iterator(scratch.folder)) {
    check(entry.symlink_status().type() == fs::file_type::regular);
    found.insert(entry.path().filename().string());
  }
  if (names) {
    check(std::set<std::string>(names->begin(), names->end()) == found && names->size() == found.size());
    check(found.contains(std::string(tarnwick::update::kMainProgram)) &&
          found.contains(std::string(tarnwick::update::kHelperProgram)));
    check(!found.contains(std::string(tarnwick::update::kCurrentLink)) &&
          !found.contains(std::string(tarnwick::update::kReleasesFolder)));
  }
  fs::remove_all(scratch.folder);
  return 0;
}
