#include "mods/folder_inspection.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "platform/disk_space.hpp"
#include "platform/file_tree.hpp"
#include "platform/fs.hpp"
#include "platform/text.hpp"
#include "steam/plain_text.hpp"
#include "steam/steam_detect.hpp"

namespace tarnwick::mods {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kPboEnding = ".pbo";
constexpr std::string_view kNameFiles[] = {"meta.cpp", "mod.cpp"};

bool ends_with_pbo(std::string_view name) {
  if (name.size() < kPboEnding.size()) return false;
  return ascii_iequals(name.substr(name.size() - kPboEnding.size()), kPboEnding) && platform::is_valid_utf8(name);
}

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// Last write in whole seconds since 1970; nothing before 1970.
std::optional<std::uint64_t> modified_seconds(const fs::path& p) {
  std::error_code ec;
  const auto t = fs::last_write_time(p, ec);
  if (ec) return std::nullopt;
  const auto s = std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(t)).time_since_epoch().count();
  if (s < 0) return std::nullopt;
  return static_cast<std::uint64_t>(s);
}

std::string_view trim_quotes(std::string_view s) {
  while (s.starts_with('"')) s.remove_prefix(1);
  while (s.ends_with('"')) s.remove_suffix(1);
  return s;
}

}  // namespace

nlohmann::ordered_json to_json(const DriveSpace& d) {
  return {{"name", d.name}, {"total", d.total}, {"free", d.free}};
}

FolderWalk walk_mod_folder(const fs::path& folder) {
  FolderWalk w;
  platform::visit_tree_files(folder, platform::RootLinks::kFollow, [&w](const platform::TreeFile& f) {
    w.bytes += f.size;
    ++w.files;
    if (f.modified_s >= 0) w.newest = std::max(w.newest, static_cast<std::uint64_t>(f.modified_s));
    if (ends_with_pbo(f.name)) {
      ++w.pbos;
      if (f.size == 0) ++w.empty_pbos;
    }
  });
  return w;
}

std::optional<DownloadActivity> download_activity(const WorkshopLibrary& library, std::uint64_t id, std::uint64_t now) {
  const std::string app = std::to_string(kDayzAppId);
  const std::string item = std::to_string(id);
  bool found = false;
  std::uint64_t bytes = 0;
  std::uint64_t newest = 0;
  for (const auto& staging : {library.downloads / app / item, library.temp / app / item}) {
    if (!is_folder(staging)) continue;
    const FolderWalk w = walk_mod_folder(staging);
    bytes += w.bytes;
    newest = std::max(newest, w.newest);
    found = true;
  }
  const fs::path state = library.downloads / fmt::format("state_{}_{}_{}.patch", app, app, item);
  std::error_code ec;
  if (fs::exists(state, ec)) {
    found = true;
    if (auto t = modified_seconds(state)) newest = std::max(newest, *t);
  }
  if (!found) return std::nullopt;
  // A time stamp in the future counts as just now.
  const std::uint64_t age = now > newest ? now - newest : 0;
  return DownloadActivity{bytes, age < kActiveSeconds};
}

std::optional<std::string> parse_mod_name(std::string_view text) {
  for (std::string_view line : split_lines(text)) {
    line = trim_space(line);
    if (!line.starts_with("name")) continue;
    std::string_view rest = trim_space(line.substr(4));
    // "namespace = …" and the like are other keys.
    if (!rest.starts_with('=')) continue;
    rest = trim_space(rest.substr(1));
    while (rest.ends_with(';')) rest.remove_suffix(1);
    rest = trim_space(trim_quotes(trim_space(rest)));
    if (!rest.empty()) return std::string(first_chars(rest, kMaxNameChars));
  }
  return std::nullopt;
}

std::optional<std::string> read_mod_name(const fs::path& folder) {
  for (auto file : kNameFiles) {
    auto head = platform::read_file_head(folder / file, kNameFileBytes);
    if (!head) continue;
    if (auto name = parse_mod_name(platform::to_utf8_lossy(*head))) return name;
  }
  return std::nullopt;
}

std::optional<std::string> diagnose_mod_folder(bool exists, const FolderWalk& walk, std::uint64_t expected) {
  if (!exists || walk.files == 0) return std::string(kFolderEmpty);
  if (walk.pbos == 0) return std::string(kNoPbos);
  if (walk.empty_pbos == 1) return std::string(kOneEmptyPbo);
  if (walk.empty_pbos > 1) return fmt::format("{} game files are empty.", walk.empty_pbos);
  if (expected != 0 && walk.bytes < expected)
    return fmt::format("Files missing or incomplete: {} of {} on disk.", size_text(walk.bytes), size_text(expected));
  return std::nullopt;
}

std::string size_text(std::uint64_t x) {
  if (x >= 1'000'000'000) return fmt::format("{:.1f} GB", static_cast<double>(x) / 1e9);
  if (x >= 1'000'000) return fmt::format("{} MB", x / 1'000'000 + (x % 1'000'000 >= 500'000 ? 1 : 0));
  return fmt::format("{} KB", std::max<std::uint64_t>(1, x / 1'000 + (x % 1'000 >= 500 ? 1 : 0)));
}

std::optional<DriveSpace> drive_space(const fs::path& path) {
  auto space = platform::disk_space(path);
  if (!space) return std::nullopt;
  return DriveSpace{std::move(space->mount_point), space->total, space->free};
}

}  // namespace tarnwick::mods
