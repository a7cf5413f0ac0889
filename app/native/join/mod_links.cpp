#include "join/mod_links.hpp"

#include <array>
#include <system_error>

#include <fmt/format.h>

#include "platform/dir_listing.hpp"
#include "platform/os_error.hpp"
#include "platform/text.hpp"
#include "steam/plain_text.hpp"

namespace tarnwick::join {
namespace fs = std::filesystem;
namespace {

std::string text_of(const fs::path& p) { return platform::to_utf8_lossy(p.native()); }

bool is_link(const fs::path& p) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(p, ec));
}

// The number of components from a library folder down to a mod's Workshop
// folder: steamapps/workshop/content/221100/<id>.
constexpr std::size_t kWorkshopDepth = 5;

// What a link in `link_dir` to the mod folder `real_target` holds, both
// canonical. Within one library it is relative: it then leads through the
// library by whichever path the game reached the library (a Flatpak Steam's
// sandbox reaches its data folder as its home and at its host path; a drive
// may be mounted elsewhere), where an absolute path holds only while the
// path it was made from is there. A target in another library keeps its
// absolute path, as no path between two libraries holds when one of them
// is reached another way: the Flatpak Steam can use only libraries its
// sandbox reaches, and those (its data folder and folders granted to it)
// the sandbox also sees at their host paths.
fs::path link_text(const fs::path& link_dir, const fs::path& real_target) {
  const std::vector<fs::path> parts(real_target.begin(), real_target.end());
  if (parts.size() <= kWorkshopDepth) return real_target;
  fs::path library;
  for (std::size_t i = 0; i + kWorkshopDepth < parts.size(); ++i) library /= parts[i];
  const fs::path below = link_dir.lexically_relative(library);
  if (below.empty() || *below.begin() == "..") return real_target;
  return real_target.lexically_relative(link_dir);
}

// The canonical folder a link is made in, for link_text.
fs::path canonical_dir_of(const fs::path& link) {
  std::error_code ec;
  const fs::path dir = fs::canonical(link.parent_path(), ec);
  return ec ? link.parent_path() : dir;
}

}  // namespace

bool is_workshop_folder_of(const fs::path& path, std::uint64_t id) {
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  if (ec) return false;
  const std::array<std::string, 5> tail = {"steamapps", "workshop", "content", "221100", std::to_string(id)};
  std::vector<fs::path> parts(real.begin(), real.end());
  if (parts.size() < tail.size() + 1) return false;  // the root is not a component
  const std::size_t first = parts.size() - tail.size();
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (!ascii_iequals(platform::to_utf8_lossy(parts[first + i].native()), tail[i])) return false;
  return true;
}

std::expected<void, std::string> create_junction(const fs::path& path, const fs::path& target) {
  std::error_code ec;
  const fs::path real = fs::canonical(target, ec);
  if (ec) return std::unexpected(fmt::format("Mod folder {}: {}", text_of(target), platform::os_error_text(ec)));
  if (!fs::is_directory(real, ec)) return std::unexpected(fmt::format("{} is not a folder", text_of(real)));
  fs::create_directory_symlink(link_text(canonical_dir_of(path), real), path, ec);
  if (ec)
    return std::unexpected(fmt::format("Couldn't create the link {}: {}", text_of(path), platform::os_error_text(ec)));
  return {};
}

std::expected<void, std::string> remove_link(const fs::path& path) {
  if (!is_link(path)) return std::unexpected(fmt::format("{} is not a link", text_of(path)));
  std::error_code ec;
  // On a link, remove takes the link itself and leaves its target alone.
  fs::remove(path, ec);
  if (ec)
    return std::unexpected(fmt::format("Couldn't remove the link {}: {}", text_of(path), platform::os_error_text(ec)));
  return {};
}

std::expected<std::vector<fs::path>, std::string> make_mod_links(const fs::path& folder,
                                                                 std::span<const ModLink> links) {
  const fs::path dir = folder / kLinkFolderName;
  if (is_link(dir))
    return std::unexpected(fmt::format("{} is a link, not a folder; Tarnwick won't use it", text_of(dir)));
  for (const auto& link : links)
    if (!is_workshop_folder_of(link.target, link.id))
      return std::unexpected(fmt::format("{} isn't the Workshop folder of mod {}; Tarnwick won't link to it",
                                         text_of(link.target), link.id));
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(fmt::format("Couldn't create {}: {}", text_of(dir), platform::os_error_text(ec)));

  // A folder that can't be listed stays as it is; an entry the listing
  // can't read is passed over and the tidy goes on.
  for (const auto& entry : platform::list_dir_names(dir).value_or(std::vector<std::string>{})) {
    const std::string name = platform::to_utf8_lossy(entry);
    if (!name.starts_with('@')) continue;
    bool wanted = false;
    for (const auto& link : links) wanted = wanted || ascii_iequals(link.name, name);
    if (!wanted && is_link(dir / entry)) (void)remove_link(dir / entry);
  }

  std::vector<fs::path> made;
  for (const auto& link : links) {
    const fs::path path = dir / link.name;
    std::error_code sec;
    const auto st = fs::symlink_status(path, sec);
    if (!fs::exists(st)) {
      if (auto c = create_junction(path, link.target); !c) return std::unexpected(c.error());
    } else if (!fs::is_symlink(st)) {
      return std::unexpected(
          fmt::format("{} is a real folder, not a link; Tarnwick won't touch it", text_of(path)));
    } else {
      // A link that leads to the right folder is kept only when it is also
      // written as it would be made now, so that one made with an absolute
      // path inside a library is made again, relative.
      std::error_code now_ec, want_ec, text_ec;
      const fs::path now = fs::canonical(path, now_ec), want = fs::canonical(link.target, want_ec);
      const fs::path text = fs::read_symlink(path, text_ec);
      if (now_ec || want_ec || text_ec || now != want || text != link_text(canonical_dir_of(path), want)) {
        if (auto r = remove_link(path); !r) return std::unexpected(r.error());
        if (auto c = create_junction(path, link.target); !c) return std::unexpected(c.error());
      }
    }
    made.push_back(path);
  }
  return made;
}

}  // namespace tarnwick::join
