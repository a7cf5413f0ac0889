#include "mods/content_folders.hpp"

#include <algorithm>
#include <system_error>

#include "mods/installed_items.hpp"

namespace tarnwick::mods {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxIdDigits = 20;

bool is_mod_id_text(std::string_view id) {
  return !id.empty() && id.size() <= kMaxIdDigits && std::ranges::all_of(id, [](char c) { return c >= '0' && c <= '9'; }) &&
         std::ranges::any_of(id, [](char c) { return c != '0'; });
}

}  // namespace

std::vector<fs::path> workshop_content_dirs(std::span<const fs::path> libraries) {
  std::vector<fs::path> out;
  out.reserve(libraries.size());
  for (const auto& lib : libraries) out.push_back(workshop_content_folder(lib));
  return out;
}

std::expected<fs::path, std::string> ensure_inside_workshop(const fs::path& content, const fs::path& folder) {
  std::error_code ec;
  const fs::path content_real = fs::canonical(content, ec);
  if (ec) return std::unexpected(std::string(kNoWorkshopFolder));
  const fs::path real = fs::canonical(folder, ec);
  if (ec) return std::unexpected(std::string(kFolderNotOnDisk));
  const bool inside = real.has_parent_path() && real.parent_path() == content_real && real != content_real &&
                      fs::is_directory(real, ec);
  if (!inside) return std::unexpected(std::string(kOutsideWorkshop));
  return real;
}

std::expected<fs::path, std::string> find_mod_folder(std::span<const fs::path> content_dirs, std::string_view id) {
  if (!is_mod_id_text(id)) return std::unexpected(std::string(kNotAWorkshopMod));
  for (const auto& content : content_dirs) {
    const fs::path candidate = content / std::string(id);
    std::error_code ec;
    if (fs::exists(candidate, ec)) return ensure_inside_workshop(content, candidate);
  }
  return std::unexpected(std::string(kFolderNotOnDisk));
}

}  // namespace tarnwick::mods
