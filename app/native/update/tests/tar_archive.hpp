#pragma once
// Tar archives built in memory, as a release payload is.
#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tarnwick::update::testing {

struct TarEntry {
  std::string name;
  std::string content;
  unsigned type = AE_IFREG;  // AE_IFREG, AE_IFDIR or AE_IFLNK
  std::string link;          // symbolic link target, or a hard link's target when `hard`
  bool hard = false;
  int mode = 0755;
};

inline std::string tar_archive(const std::vector<TarEntry>& entries) {
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  // Room for the contents and every entry's headers (the pax ones included).
  std::size_t room = 1 << 20;
  for (const auto& e : entries) room += e.content.size() + 4096;
  std::vector<char> buffer(room);
  std::size_t used = 0;
  if (archive_write_open_memory(a, buffer.data(), buffer.size(), &used) != ARCHIVE_OK)
    throw std::runtime_error("tar: can't open");
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, e.mode);
    if (e.hard) archive_entry_set_hardlink(entry, e.link.c_str());
    else if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.link.c_str());
    archive_entry_set_size(entry, e.type == AE_IFREG && !e.hard ? static_cast<la_int64_t>(e.content.size()) : 0);
    if (archive_write_header(a, entry) != ARCHIVE_OK) throw std::runtime_error("tar: can't write a header");
    if (e.type == AE_IFREG && !e.hard && !e.content.empty())
      archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
  return std::string(buffer.data(), used);
}

}  // namespace tarnwick::update::testing
