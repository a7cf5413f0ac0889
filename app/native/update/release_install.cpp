#include "update/release_install.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <system_error>

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include "platform/file_tree.hpp"
#include "platform/folder_lock.hpp"
#include "platform/program_files.hpp"
#include "platform/random.hpp"

namespace tarnwick::update {
namespace {

namespace fs = std::filesystem;

// libarchive writes relative names against the process's working folder,
// which a program with threads must not change; so each entry is written to
// an absolute path we make from its checked name inside our own folder, and
// the flag that refuses absolute paths can't be used. Absolute and ".." names
// are refused by the name check before that; these flags stay as a second line.
constexpr int kExtractFlags =
    ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_NO_OVERWRITE;

// Half-made links are created under this prefix inside the releases folder
// before they are renamed into place.
constexpr std::string_view kLinkPrefix = ".link-";
constexpr int kLinkNameAttempts = 16;

struct ReadArchive {
  archive* a = archive_read_new();
  ~ReadArchive() { archive_read_free(a); }
};
struct DiskWriter {
  archive* a = nullptr;
  ~DiskWriter() {
    if (a) archive_write_free(a);
  }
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

// The names the program folder's own layout takes at its top, where every
// release file gets a link of its own name. Compared byte for byte, as the
// file system compares names.
bool is_layout_name(std::string_view name) { return name == kCurrentLink || name == kReleasesFolder; }

// Reads the archive through; with a folder, writes its files there.
std::expected<std::vector<std::string>, std::string> read_release(std::string_view archive,
                                                                  const fs::path* folder) {
  ReadArchive in;
  DiskWriter out;
  if (folder) out.a = archive_write_disk_new();
  if (!in.a || (folder && !out.a)) return std::unexpected(std::string("the update can't be unpacked: out of memory"));
  archive_read_support_format_tar(in.a);
  if (out.a) archive_write_disk_set_options(out.a, kExtractFlags);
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
    if (is_layout_name(*name))
      return std::unexpected(fmt::format("the update holds a name the program folder uses itself: {}", shown));
    const auto type = archive_entry_filetype(entry);
    if (name->empty()) {
      if (type != AE_IFDIR) return std::unexpected(fmt::format("the update holds an odd entry: {}", shown));
      continue;
    }
    if (type != AE_IFREG || archive_entry_hardlink(entry) || archive_entry_symlink(entry))
      return std::unexpected(fmt::format("the update holds something other than a file: {}", shown));
    if (!seen.insert(*name).second) return std::unexpected(fmt::format("the update holds {} twice", *name));

    if (out.a) {
      const auto target = *folder / *name;
      archive_entry_set_pathname(entry, target.c_str());
      if (archive_write_header(out.a, entry) != ARCHIVE_OK) return std::unexpected(archive_error(out.a, *name));
    }
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
      const int got = archive_read_data_block(in.a, &block, &size, &offset);
      if (got == ARCHIVE_EOF) break;
      if (got != ARCHIVE_OK) return std::unexpected(archive_error(in.a, *name));
      if (out.a && archive_write_data_block(out.a, block, size, offset) != ARCHIVE_OK)
        return std::unexpected(archive_error(out.a, *name));
    }
    if (out.a && archive_write_finish_entry(out.a) != ARCHIVE_OK) return std::unexpected(archive_error(out.a, *name));
    names.push_back(*name);
  }
  for (auto required : {kMainProgram, kHelperProgram, kSteamworksLibraryFile})
    if (!seen.contains(std::string(required)))
      return std::unexpected(fmt::format("the update lacks the program file {}", required));
  return names;
}

bool is_program_name(std::string_view name) { return name == kMainProgram || name == kHelperProgram; }

// What a link at the top of the program folder holds: the same name through "current".
std::string top_link_text(std::string_view name) {
  return fmt::format("{}/{}/{}", kReleasesFolder, kCurrentLink, name);
}
std::string top_link_start() { return fmt::format("{}/{}/", kReleasesFolder, kCurrentLink); }

std::optional<std::string> link_text(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return std::nullopt;
  auto text = fs::read_symlink(path, ec);
  if (ec) return std::nullopt;
  return text.string();
}

// The release folder "current" names, when it names one that is there.
std::optional<std::string> current_release(const fs::path& releases) {
  auto name = link_text(releases / kCurrentLink);
  if (!name || !name->starts_with(kReleasePrefix) || name->find('/') != std::string::npos) return std::nullopt;
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(releases / *name, ec))) return std::nullopt;
  return name;
}

// The names of the regular files of a release folder.
std::vector<std::string> release_files(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (fs::is_regular_file(it->symlink_status(type_ec))) names.push_back(it->path().filename().string());
  }
  return names;
}

std::string random_suffix() {
  std::array<std::byte, 6> bytes{};
  if (!platform::random_bytes(bytes)) return "x";
  std::string out;
  for (auto b : bytes) out += fmt::format("{:02x}", static_cast<unsigned>(b));
  return out;
}

void at(const InstallStep& step, std::string_view what) {
  if (step) step(what);
}

// Puts a link holding `text` at `path` in one step, replacing a file or link
// there: the link is made under a fresh name in `releases` and renamed over.
std::expected<void, std::string> place_link(const std::string& text, const fs::path& path, const fs::path& releases,
                                            const InstallStep& step) {
  for (int attempt = 0; attempt < kLinkNameAttempts; ++attempt) {
    const fs::path fresh = releases / fmt::format("{}{}", kLinkPrefix, random_suffix());
    std::error_code ec;
    at(step, "make a link");
    fs::create_symlink(text, fresh, ec);
    if (ec == std::errc::file_exists) continue;
    if (ec) return std::unexpected(fmt::format("{}: {}", fresh.string(), ec.message()));
    at(step, "put a link in place");
    if (auto moved = platform::replace_file(fresh, path); !moved) {
      fs::remove(fresh, ec);
      return std::unexpected(moved.error());
    }
    return {};
  }
  return std::unexpected(fmt::format("{}: no free name for a link", releases.string()));
}

// The folder's files, and then the folder, reach the disk; everyone may read
// and run them, as they could the files of a program folder.
std::expected<void, std::string> seal_release_folder(const fs::path& folder, const InstallStep& step) {
  at(step, "flush the release");
  for (const auto& name : release_files(folder))
    if (auto flushed = platform::flush_to_disk(folder / name); !flushed) return flushed;
  at(step, "open the release to everyone");
  if (auto made = platform::make_program_file(folder); !made) return made;
  return platform::flush_to_disk(folder);
}

void remove_entry(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(path, ec))) {
    (void)platform::remove_tree(path);
  } else {
    fs::remove(path, ec);
  }
}

// Whether `path` is a regular file itself (not a link).
bool is_plain_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

// A program folder whose program files are (some of them) plain files gets
// them as links through "current": the files the top shows now are linked
// into a release folder of their own, "current" is pointed at it, and then
// each plain file is replaced by a link that leads to that same file.
std::expected<void, std::string> turn_plain_files_into_links(const fs::path& program, const fs::path& releases,
                                                             const std::vector<std::string>& new_names,
                                                             const InstallStep& step) {
  std::set<std::string> names(new_names.begin(), new_names.end());
  names.insert(std::string(kMainProgram));
  names.insert(std::string(kHelperProgram));
  if (auto current = current_release(releases))
    for (auto& n : release_files(releases / *current)) names.insert(std::move(n));
  std::vector<std::string> plain;
  for (const auto& n : names)
    if (is_plain_file(program / n)) plain.push_back(n);
  if (plain.empty()) return {};

  at(step, "make a release folder for the files in use");
  auto kept = platform::make_private_folder(releases, kReleasePrefix);
  if (!kept) return std::unexpected(kept.error());
  for (const auto& n : names) {
    std::error_code ec;
    const fs::path shown = fs::canonical(program / n, ec);
    if (ec || !fs::is_regular_file(shown, ec)) continue;
    at(step, "keep a file in use");
    fs::create_hard_link(shown, *kept / n, ec);
    if (ec) {
      ec.clear();
      fs::copy_file(shown, *kept / n, ec);
    }
    if (ec) return std::unexpected(fmt::format("{}: {}", (program / n).string(), ec.message()));
  }
  if (auto sealed = seal_release_folder(*kept, step); !sealed) return sealed;
  if (auto linked = place_link(kept->filename().string(), releases / kCurrentLink, releases, step); !linked)
    return linked;
  for (const auto& n : plain)
    if (auto linked = place_link(top_link_text(n), program / n, releases, step); !linked) return linked;
  return {};
}

// Each file of the release in use gets its link at the top, and links at the
// top into "current" that lead nowhere now go. A plain file is replaced only
// when it is the very file of the release (left by an interrupted change);
// any other is someone's and stays.
void line_up_top_links(const fs::path& program, const fs::path& releases, const InstallStep& step) {
  auto current = current_release(releases);
  if (!current) return;
  const auto files = release_files(releases / *current);
  for (const auto& n : files) {
    const fs::path top = program / n;
    std::error_code ec;
    const auto status = fs::symlink_status(top, ec);
    if (link_text(top) == top_link_text(n)) continue;
    if (fs::is_directory(status)) continue;
    if (fs::is_regular_file(status) && !fs::equivalent(top, releases / *current / n, ec)) continue;
    (void)place_link(top_link_text(n), top, releases, step);
  }
  std::error_code ec;
  for (fs::directory_iterator it(program, ec), end; !ec && it != end; it.increment(ec)) {
    auto text = link_text(it->path());
    if (!text || !text->starts_with(top_link_start())) continue;
    const std::string name = it->path().filename().string();
    if (std::find(files.begin(), files.end(), name) != files.end()) continue;
    at(step, "remove a link to a file the release doesn't have");
    std::error_code rm;
    fs::remove(it->path(), rm);
  }
}

}  // namespace

std::expected<std::vector<std::string>, std::string> unpack_release(std::string_view archive,
                                                                    const std::filesystem::path& folder) {
  return read_release(archive, &folder);
}

std::expected<void, std::string> check_release(std::string_view archive) {
  auto names = read_release(archive, nullptr);
  if (!names) return std::unexpected(names.error());
  return {};
}

std::expected<std::filesystem::path, std::string> install_release(std::string_view archive,
                                                                  const std::filesystem::path& program_folder,
                                                                  const InstallStep& step) {
  // Nothing on disk changes for an archive that can't be unpacked.
  if (auto readable = check_release(archive); !readable) return std::unexpected(readable.error());
  std::error_code ec;
  at(step, "make the releases folder");
  fs::create_directory(program_folder / kReleasesFolder, ec);
  if (ec) return std::unexpected(fmt::format("can't make a folder for the update: {}: {}",
                                             (program_folder / kReleasesFolder).string(), ec.message()));
  // Real paths: deleting goes only through folders that are no link.
  const fs::path program = fs::canonical(program_folder, ec);
  if (ec) return std::unexpected(fmt::format("can't make a folder for the update: {}", ec.message()));
  const fs::path releases = program / kReleasesFolder;
  auto lock = platform::FolderLock::open(releases);
  if (!lock) return std::unexpected(fmt::format("can't make a folder for the update: {}", lock.error()));
  if (auto held = lock->shared(); !held)
    return std::unexpected(fmt::format("can't make a folder for the update: {}", held.error()));

  at(step, "make the release folder");
  auto folder = platform::make_private_folder(releases, kReleasePrefix);
  if (!folder) return std::unexpected(fmt::format("can't make a folder for the update: {}", folder.error()));
  auto fail = [&](std::string text) -> std::expected<fs::path, std::string> {
    remove_entry(*folder);
    return std::unexpected(std::move(text));
  };
  at(step, "unpack");
  auto names = unpack_release(archive, *folder);
  if (!names) return fail(names.error());
  for (const auto& name : *names) {
    if (!is_program_name(name)) continue;
    at(step, "make a program file");
    if (auto made = platform::make_program_file(*folder / name); !made)
      return fail(fmt::format("can't install the update: {}", made.error()));
  }
  if (auto sealed = seal_release_folder(*folder, step); !sealed)
    return fail(fmt::format("can't install the update: {}", sealed.error()));
  if (auto linked = turn_plain_files_into_links(program, releases, *names, step); !linked)
    return fail(fmt::format("can't install the update: {}", linked.error()));

  if (auto flushed = platform::flush_to_disk(releases); !flushed)
    return fail(fmt::format("can't install the update: {}", flushed.error()));
  // The one step that changes the release in use.
  if (auto linked = place_link(folder->filename().string(), releases / kCurrentLink, releases, step); !linked)
    return fail(fmt::format("can't install the update: {}", linked.error()));

  // Tidying the top may fail without harm: the next start does it again.
  line_up_top_links(program, releases, step);
  return program / kMainProgram;
}

std::filesystem::path program_folder_of(const std::filesystem::path& program) {
  const fs::path folder = program.parent_path();
  if (folder.parent_path().filename() == kReleasesFolder) return folder.parent_path().parent_path();
  return folder;
}

std::filesystem::path launch_path_of(const std::filesystem::path& program) {
  const fs::path folder = program_folder_of(program);
  if (folder == program.parent_path()) return program;
  std::error_code ec;
  const fs::path top = folder / kMainProgram;
  return fs::equivalent(top, program, ec) ? top : program;
}

void tidy_program_folder(const std::filesystem::path& program_folder, const std::filesystem::path& running_from) {
  std::error_code ec;
  const fs::path program = fs::canonical(program_folder, ec);
  if (ec) return;
  const fs::path releases = program / kReleasesFolder;
  const bool has_releases = fs::is_directory(fs::symlink_status(releases, ec));
  std::optional<platform::FolderLock> sweeping;
  if (has_releases) {
    auto opened = platform::FolderLock::open(releases);
    if (!opened) return;
    sweeping = std::move(*opened);
    // Another start sweeps, or an install is under way: what looks left
    // over may be its.
    if (!sweeping->try_exclusive()) return;
  }
  for (fs::directory_iterator it(program, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->path().filename().string().starts_with(kOldUnpackPrefix) && it->is_directory(type_ec) &&
        !it->is_symlink(type_ec))
      remove_entry(it->path());
  }
  if (!has_releases) return;

  const auto current = current_release(releases);
  for (fs::directory_iterator it(releases, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == kCurrentLink || name == current || it->path() == running_from) continue;
    std::error_code type_ec;
    if (!fs::is_directory(it->symlink_status(type_ec))) {
      remove_entry(it->path());
      continue;
    }
    // Held alone while it goes: a program still running from it holds it
    // shared, and one starting from it now waits and then finds it gone.
    auto claim = platform::FolderLock::open(it->path());
    if (!claim || !claim->try_exclusive()) continue;
    remove_entry(it->path());
  }
  line_up_top_links(program, releases, {});
}

}  // namespace tarnwick::update
