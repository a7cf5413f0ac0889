#include "update/release_install.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <system_error>

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include "platform/program_files.hpp"

namespace tarnwick::update {
namespace {

// libarchive writes relative names against the process's working folder,
// which a program with threads must not change; so each entry is written to
// an absolute path we make from its checked name inside our own folder, and
// the flag that refuses absolute paths can't be used. Absolute and ".." names
// are refused by the name check before that; these flags stay as a second line.
constexpr int kExtractFlags =
    ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_NO_OVERWRITE;

struct ReadArchive {
  archive* a = archive_read_new();
  ~ReadArchive() { archive_read_free(a); }
};
struct DiskWriter {
  archive* a = archive_write_disk_new();
  ~DiskWriter() { archive_write_free(a); }
};

std::string archive_error(archive* a, std::string_view what) {
  const char* text = archive_error_string(a);
  return fmt::format("the update can't be unpacked: {}{}{}", what, text ? ": " : "", text ? text : "");
}

// The entry's name at the top of the archive, "" for the archive's own
// folder entry, or nullopt for anything deeper or odd.
std::optional<std::string> top_level_name(std::string_view path) {
  while (path.starts_with("./")) path.remove_prefix(2);
  if (path.ends_with('/')) path.remove_suffix(1);  // how tar names a folder
  if (path.empty() || path == ".") return std::string();
  if (path.find('/') != std::string_view::npos || path == "..") return std::nullopt;
  return std::string(path);
}

// The unpacking folder goes whatever happens; what is left in it is not needed.
struct RemovedAtEnd {
  std::filesystem::path path;
  ~RemovedAtEnd() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

std::expected<std::vector<std::string>, std::string> unpack_release(std::string_view archive,
                                                                    const std::filesystem::path& folder) {
  ReadArchive in;
  DiskWriter out;
  if (!in.a || !out.a) return std::unexpected(std::string("the update can't be unpacked: out of memory"));
  archive_read_support_format_tar(in.a);
  archive_write_disk_set_options(out.a, kExtractFlags);
  if (archive_read_open_memory(in.a, archive.data(), archive.size()) != ARCHIVE_OK)
    return std::unexpected(archive_error(in.a, "not a tar archive"));

  std::vector<std::string> names;
  std::set<std::string> seen;
  for (;;) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(in.a, &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) return std::unexpected(archive_error(in.a, "a damaged entry"));
    const char* raw_path = archive_entry_pathname(entry);
    const std::string shown = raw_path ? raw_path : "";
    auto name = top_level_name(shown);
    if (!name) return std::unexpected(fmt::format("the update holds more than program files: {}", shown));
    const auto type = archive_entry_filetype(entry);
    if (name->empty()) {
      if (type != AE_IFDIR) return std::unexpected(fmt::format("the update holds an odd entry: {}", shown));
      continue;
    }
    if (type != AE_IFREG || archive_entry_hardlink(entry) || archive_entry_symlink(entry))
      return std::unexpected(fmt::format("the update holds something other than a file: {}", shown));
    if (!seen.insert(*name).second) return std::unexpected(fmt::format("the update holds {} twice", *name));

    const auto target = folder / *name;
    archive_entry_set_pathname(entry, target.c_str());
    if (archive_write_header(out.a, entry) != ARCHIVE_OK) return std::unexpected(archive_error(out.a, *name));
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
      const int got = archive_read_data_block(in.a, &block, &size, &offset);
      if (got == ARCHIVE_EOF) break;
      if (got != ARCHIVE_OK) return std::unexpected(archive_error(in.a, *name));
      if (archive_write_data_block(out.a, block, size, offset) != ARCHIVE_OK)
        return std::unexpected(archive_error(out.a, *name));
    }
    if (archive_write_finish_entry(out.a) != ARCHIVE_OK) return std::unexpected(archive_error(out.a, *name));
    names.push_back(*name);
  }
  for (auto required : {kMainProgram, kHelperProgram})
    if (!seen.contains(std::string(required)))
      return std::unexpected(fmt::format("the update lacks the program file {}", required));
  return names;
}

std::expected<std::filesystem::path, std::string> install_release(std::string_view archive,
                                                                  const std::filesystem::path& program_folder) {
  auto folder = platform::make_private_folder(program_folder, kUnpackPrefix);
  if (!folder) return std::unexpected(fmt::format("can't make a folder for the update: {}", folder.error()));
  const RemovedAtEnd unpacking{*folder};
  auto names = unpack_release(archive, *folder);
  if (!names) return std::unexpected(names.error());
  // The main program last.
  std::stable_partition(names->begin(), names->end(), [](const std::string& n) { return n != kMainProgram; });
  for (const auto& name : *names) {
    if (name == kMainProgram || name == kHelperProgram)
      if (auto made = platform::make_program_file(*folder / name); !made)
        return std::unexpected(fmt::format("can't install the update: {}", made.error()));
    if (auto moved = platform::replace_file(*folder / name, program_folder / name); !moved)
      return std::unexpected(fmt::format("can't install the update: {}", moved.error()));
  }
  return program_folder / kMainProgram;
}

}  // namespace tarnwick::update
