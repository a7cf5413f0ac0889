#include "mods/mod_folders.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "mods/installed_items.hpp"
#include "platform/desktop/file_manager.hpp"
#include "platform/stdio.hpp"
#include "platform/text.hpp"
#include "shell/system_words.hpp"
#include "steam/steam_detect.hpp"

namespace tarnwick::mods {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxIdDigits = 20;
constexpr std::string_view kExtendedUnc = "\\\\?\\UNC\\";
constexpr std::string_view kExtended = "\\\\?\\";

bool is_mod_id_text(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdDigits) return false;
  if (!std::ranges::all_of(id, [](char c) { return c >= '0' && c <= '9'; })) return false;
  return std::ranges::any_of(id, [](char c) { return c != '0'; });
}

bool refused_in_path(long cp) {
  return cp == '"' || (cp >= 0 && cp <= 0x1F) || (cp >= 0x7F && cp <= 0x9F);
}

}  // namespace

std::vector<fs::path> workshop_content_dirs(std::span<const fs::path> libraries) {
  std::vector<fs::path> dirs;
  dirs.reserve(libraries.size());
  for (const auto& library : libraries) dirs.push_back(workshop_content_folder(library));
  return dirs;
}

std::expected<fs::path, std::string> ensure_inside_workshop(const fs::path& content_dir, const fs::path& folder) {
  std::error_code ec;
  fs::path content_real = fs::canonical(content_dir, ec);
  if (ec) return std::unexpected(std::string(kWorkshopFolderMissing));
  fs::path real = fs::canonical(folder, ec);
  if (ec) return std::unexpected(std::string(kModFolderMissing));
  // canonical paths compare component by component as they are.
  if (real.has_parent_path() && real.parent_path() == content_real && fs::is_directory(real, ec)) return real;
  return std::unexpected(std::string(kOutsideWorkshop));
}

std::expected<fs::path, std::string> find_mod_folder(std::span<const fs::path> content_dirs, std::string_view id) {
  if (!is_mod_id_text(id)) return std::unexpected(std::string(kNotAWorkshopMod));
  for (const auto& content : content_dirs) {
    fs::path candidate = content / std::string(id);
    std::error_code ec;
    if (fs::exists(candidate, ec)) return ensure_inside_workshop(content, candidate);
  }
  return std::unexpected(std::string(kModFolderMissing));
}

std::expected<fs::path, std::string> find_mod_folder_entry(std::span<const fs::path> content_dirs,
                                                           std::string_view id) {
  if (!is_mod_id_text(id)) return std::unexpected(std::string(kNotAWorkshopMod));
  for (const auto& content : content_dirs) {
    std::error_code ec;
    const auto status = fs::symlink_status(content / std::string(id), ec);
    if (!fs::exists(status)) continue;
    const fs::path content_real = fs::canonical(content, ec);
    if (ec) return std::unexpected(std::string(kWorkshopFolderMissing));
    if (!fs::is_directory(status) && !fs::is_symlink(status)) return std::unexpected(std::string(kModFolderMissing));
    return content_real / std::string(id);
  }
  return std::unexpected(std::string(kModFolderMissing));
}

std::expected<fs::path, std::string> find_workshop_folder(std::span<const fs::path> content_dirs) {
  const fs::path* chosen = nullptr;
  std::size_t best = 0;
  for (const auto& content : content_dirs) {
    std::error_code ec;
    if (!fs::is_directory(content, ec)) continue;
    std::size_t count = installed_ids_in_folder(content).size();
    if (!chosen || count >= best) {
      chosen = &content;
      best = count;
    }
  }
  if (!chosen) return std::unexpected(std::string(kWorkshopFolderMissing));
  std::error_code ec;
  fs::path real = fs::canonical(*chosen, ec);
  if (ec) return std::unexpected(std::string(kWorkshopFolderMissing));
  return real;
}

std::string display_path(const fs::path& path) {
  std::string text = platform::to_utf8_lossy(path.native());
  if (text.starts_with(kExtendedUnc)) return "\\\\" + text.substr(kExtendedUnc.size());
  if (text.starts_with(kExtended)) return text.substr(kExtended.size());
  return text;
}

std::expected<void, std::string> open_in_explorer(const fs::path& path, bool select, const FolderOpener& opener) {
  const std::string text = display_path(path);
  for (std::size_t i = 0; i < text.size();)
    if (refused_in_path(platform::next_code_point(text, i))) return std::unexpected(std::string(kOutsideWorkshop));
  if (auto shown = opener(path, select); !shown) {
    (void)platform::write_stderr(
        fmt::format("tarnwick: couldn't start {}: {}\n", system_words::kFileManager, shown.error()));
    return std::unexpected(std::string(system_words::kFileManagerFailed));
  }
  return {};
}

std::expected<void, std::string> open_in_explorer(const fs::path& path, bool select) {
  return open_in_explorer(path, select, platform::desktop::show_in_file_manager);
}

}  // namespace tarnwick::mods
